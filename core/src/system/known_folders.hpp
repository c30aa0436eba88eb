#pragma once
// The user's folders where other launchers keep their game folders, for the imports. A folder the system
// cannot give is absent; the others are still given.

#include <filesystem>
#include <optional>

#include "platform/folders.hpp"

namespace tess::system {

struct KnownFolders {
  std::optional<std::filesystem::path> roaming;              // the roaming application-data folder
  std::optional<std::filesystem::path> local;                // the local application-data folder
  std::optional<std::filesystem::path> roaming_for_imports;  // the roaming folder again, for the import code
  std::optional<std::filesystem::path> profile;              // the home folder
};

KnownFolders known_folders(const platform::EnvLookup& env);
KnownFolders known_folders();

}  // namespace tess::system

#include "system/known_folders.hpp"

namespace tess::system {

KnownFolders known_folders(const platform::EnvLookup& env) {
  // Linux keeps roaming and local application data in one data home.
  std::optional<std::filesystem::path> data = platform::data_home(env);
  return KnownFolders{data, data, data, platform::home_folder(env)};
}

KnownFolders known_folders() { return known_folders(platform::process_env()); }

}  // namespace tess::system

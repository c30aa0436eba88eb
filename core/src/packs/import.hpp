#pragma once
// Bringing chosen packs into a mode's instance: each pack that lies in the packs folder of a game folder
// an import may read from is copied (through "<name>.part", never over an existing pack), and the packs
// switched on where they came from are switched on in the instance too: resource packs in its options.txt,
// the first shader pack in its Iris settings. A pack that cannot be brought is reported with its error code
// without stopping the others.

#include <filesystem>
#include <span>
#include <string>

#include "error/core_error.hpp"
#include "launcher/launcher.hpp"
#include "packs/records.hpp"
#include "system/known_folders.hpp"

namespace tess::packs {

// Deepest folder level of a pack that is copied: the pack folder is level 0.
inline constexpr int kDeepestPackFolder = 31;

// Copies the folder's tree to `target` without following links (they are skipped with a warning). `Io`
// naming the folder that cannot be created or listed or the file that cannot be copied; `InvalidData` for a
// folder deeper than kDeepestPackFolder.
Status copy_pack_folder(const std::filesystem::path& source, const std::filesystem::path& target, int depth);

// Rejects only when the instance's packs folder cannot be created or its options.txt or Iris settings
// cannot be read (an existing file) or written.
Result<PackImportResult> import_and_enable_pack(const launcher::Launcher& launcher, const system::KnownFolders& folders,
                                                std::string_view mode_id, PackKind kind,
                                                std::span<const std::string> paths);

}  // namespace tess::packs

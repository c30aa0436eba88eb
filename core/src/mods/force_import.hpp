#pragma once
// The forced import: mod jars that Modrinth cannot place in a mode are copied as they are into its mods
// folder, each through "<name>.part", never over an existing file and always enabled. Only jars the
// launcher offered for import are copied; the synchronisation leaves such files alone since no lock names
// them.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"

namespace tess::mods {

// Copies the jars in order and answers the names copied; a jar whose name is taken already is skipped.
// A path that is no file ends the copy with `Io` "jar not found", one that is no mod jar of an offered folder
// (compared after resolving links) with `InvalidData`; copies made before stay. Blocking file work.
Result<std::vector<std::string>> copy_mod_jars(const std::filesystem::path& data_dir, std::string_view mode_id,
                                               std::span<const std::string> paths,
                                               std::span<const std::filesystem::path> offered_folders);

}  // namespace tess::mods

#pragma once
// Guards for paths built from outside text. Identifiers that become a file or folder name (mode ids, game
// versions, Java component names and the like) must be one plain path component; relative paths taken from
// downloaded or stored metadata are joined to their folder only when they stay inside it.

#include <filesystem>
#include <string_view>

#include "error/core_error.hpp"

namespace tess::fs {

// Nothing, or `InvalidData` naming `what` (for example "mode id") when `name` is empty, "." or "..", or
// holds "/", "\", NUL or another control character.
Status check_path_component(std::string_view name, std::string_view what);

// `root` joined with `relative`, or `InvalidData` when `relative` is empty, absolute, holds a ".."
// component or leads outside `root` through a symbolic link met on the way (a link to a folder inside
// `root` is fine). `Io` when a link on the way cannot be read.
Result<std::filesystem::path> confined_join(const std::filesystem::path& root, const std::filesystem::path& relative);

// Where `relative` lands inside `root` once the links met on the way are followed, relative to `root`
// ("m/mods.json" with "m" a link to "." lands on "mods.json"); the failures of confined_join.
Result<std::filesystem::path> confined_landing(const std::filesystem::path& root,
                                               const std::filesystem::path& relative);

}  // namespace tess::fs

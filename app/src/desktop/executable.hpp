#pragma once
// The file this program was started from. It is read once, at start-up: a self-update later renames a new
// build over that path, and from then on the kernel's link to the running image names the old, unlinked
// file. Restarting, updating and the autostart entry all take the path read here.

#include <expected>
#include <filesystem>
#include <string>

namespace tess::desktop {

std::expected<std::filesystem::path, std::string> this_executable();

}  // namespace tess::desktop

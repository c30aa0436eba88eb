#pragma once
// Where the Discord desktop client listens for local programs: the pipe names "discord-ipc-0" to
// "discord-ipc-9", in the folders where the client (also as a Flatpak or Snap package) puts them.

#include <filesystem>
#include <vector>

#include "platform/folders.hpp"

namespace tess::platform {

// Every name to try, in order: in the client's folder and its sandboxed places, the numbers 0 to 9.
std::vector<std::filesystem::path> discord_pipe_names(const EnvLookup& env);

}  // namespace tess::platform

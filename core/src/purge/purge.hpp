#pragma once
// Removing everything the launcher stored on this machine when the player asks for it: the game it left
// running is stopped first (only when it is still that very process), then the key that seals the secrets,
// the graphics preferences set for its Java runtimes and the data directory go. The application's own
// platform folders (web view storage, logs) are the shell's to remove.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error/core_error.hpp"
#include "platform/folders.hpp"

namespace tess::purge {

// The paths left behind: empty, or the data directory alone. Never fails; every step runs whatever the
// others did. Blocks for as long as the game takes to end (at most 10 s) and the removal's retries.
std::vector<std::filesystem::path> purge_all_data(const std::filesystem::path& data_dir);

// The wait between two attempts of a removal. The launcher's blocks the calling thread for the time given;
// a test's moves a clock of its own on, so that what frees a file can follow the removal's time.
using RemovalPause = std::function<void(std::chrono::milliseconds)>;
void block_for(std::chrono::milliseconds time);

// Removes the folder and everything in it, up to 5 attempts 400 ms apart (files another program holds open
// for a moment), waiting through `pause`. A folder that is already gone counts as removed. The last
// attempt's error otherwise.
Status remove_dir_with_retries(const std::filesystem::path& folder, const RemovalPause& pause = block_for);

// Why `data_dir` must not be removed as the launcher's data folder, none when it may be: it must be an
// absolute path named like the data folder, and neither the root, the home folder of `env` nor a folder
// holding that home folder (links resolved).
std::optional<std::string> purge_root_refusal(const std::filesystem::path& data_dir,
                                              const platform::EnvLookup& env);

}  // namespace tess::purge

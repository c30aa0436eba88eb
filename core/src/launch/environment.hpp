#pragma once
// Adjustments of the game's surroundings made just before it starts: the high-performance graphics
// preference of the Java executable (a setting some systems keep per program), and what keeps Java able
// to open its files when the data folder's name is not plain ASCII. On Linux the latter means a UTF-8
// locale for the game, since the JVM decodes file names by the locale.

#include <filesystem>

#include "launch/command.hpp"
#include "platform/folders.hpp"

namespace tess::launch {

// Asks the system to run the program on the high-performance graphics adapter, never overriding a choice
// the user made. Never fails the launch.
void set_gpu_preference(const std::filesystem::path& java);

// Drops every graphics preference written for a program under the folder. Never fails.
void remove_gpu_preferences(const std::filesystem::path& folder);

// The command made to work from a data folder whose path is not ASCII: with `LC_ALL=C.UTF-8` when the
// environment the game inherits has no UTF-8 locale. Unchanged for an ASCII path.
LaunchCommand use_ascii_data_root(LaunchCommand command, const std::filesystem::path& data_dir,
                                  const platform::EnvLookup& env = platform::process_env());

}  // namespace tess::launch

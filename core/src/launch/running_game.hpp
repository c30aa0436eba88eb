#pragma once
// running.json in the data directory: the game this launcher started, named by its mode, its process id
// and its process start time, so that the next run of the launcher can take it over (or the purge stop it)
// even though the launcher that started it is gone. At most one record: a new launch overwrites it.

#include <filesystem>
#include <optional>

#include "error/core_error.hpp"
#include "launch/records.hpp"

namespace tess::launch {

// The record; none when the file is missing, unreadable, does not parse or names a mode id that is not a
// plain name (nothing is reported).
std::optional<RunningGame> load_running_game(const std::filesystem::path& data_dir);

// Writes the record pretty-printed, atomically; `Io` on failure.
Status save_running_game(const std::filesystem::path& data_dir, const RunningGame& game);

// Deletes the record; every failure, a missing file included, is ignored.
void clear_running_game(const std::filesystem::path& data_dir);

}  // namespace tess::launch

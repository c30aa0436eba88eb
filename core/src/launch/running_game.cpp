/*
 * Loads, writes and deletes the single running.json record in the data folder; only loading checks
 * the content, through the parse and the mode id test.
 */
#include "launch/running_game.hpp"

#include <system_error>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/safe_path.hpp"
#include "fs/write_atomic.hpp"

namespace tess::launch {

std::optional<RunningGame> load_running_game(const std::filesystem::path& data_dir) {
  auto bytes = fs::read_file(fs::running_file(data_dir));
  // Any read failure, a missing file included, counts as no record.
  if (!bytes) return std::nullopt;
  auto game = read_running_game_json(*bytes);
  // The mode id becomes a folder name when the playtime is added.
  if (!game || !fs::check_path_component(game->mode_id, "mode id")) return std::nullopt;
  return *game;
}

Status save_running_game(const std::filesystem::path& data_dir, const RunningGame& game) {
  return fs::write_atomic(fs::running_file(data_dir), json::write_pretty(game));
}

void clear_running_game(const std::filesystem::path& data_dir) {
  std::error_code ignored;
  // The error_code overload keeps remove from throwing, and the code is then dropped.
  std::filesystem::remove(fs::running_file(data_dir), ignored);
}

}  // namespace tess::launch

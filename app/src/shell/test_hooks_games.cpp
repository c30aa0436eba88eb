#include "shell/test_hooks_games.hpp"

namespace tess::shell {

Result<std::shared_ptr<TrackedGame>> UnwatchableTakeOver::play_mode(const modes::GameMode& mode,
                                                                    const accounts::Account& account,
                                                                    std::uint32_t heap_mb,
                                                                    install::ProgressSink progress,
                                                                    GameEventSink events) {
  return games_.play_mode(mode, account, heap_mb, std::move(progress), std::move(events));
}

Status UnwatchableTakeOver::run_install_guarded(const modes::GameMode& mode, install::ProgressSink progress) {
  return games_.run_install_guarded(mode, std::move(progress));
}

Status UnwatchableTakeOver::run_repair_guarded(const modes::GameMode& mode, install::ProgressSink progress) {
  return games_.run_repair_guarded(mode, std::move(progress));
}

std::optional<launch::RunningGame> UnwatchableTakeOver::load_running_game() { return games_.load_running_game(); }

Result<std::shared_ptr<TrackedGame>> UnwatchableTakeOver::reattach_game(const launch::RunningGame&, GameEventSink) {
  return fail(error::Launch{"no descriptor left to watch the game"});
}

std::shared_ptr<UnwatchedGame> UnwatchableTakeOver::unwatched_game(const launch::RunningGame& game,
                                                                   GameEventSink events) {
  return games_.unwatched_game(game, std::move(events));
}

std::string UnwatchableTakeOver::crash_summary(const std::vector<std::string>& stderr_lines,
                                               std::optional<std::int32_t> exit_code) {
  return games_.crash_summary(stderr_lines, exit_code);
}

}  // namespace tess::shell

#pragma once
// The game side of a launcher built with the test hooks and started "--test-unwatched-take-over": the
// core's own, except that its take-over at start can watch no game, as when no thread or descriptor is left
// for it, so that end-to-end tests can show a game that runs on unwatched.

#include "shell/game_services.hpp"

namespace tess::shell {

class UnwatchableTakeOver final : public GameServices {
 public:
  explicit UnwatchableTakeOver(GameServices& games) : games_(games) {}

  Result<std::shared_ptr<TrackedGame>> play_mode(const modes::GameMode& mode, const accounts::Account& account,
                                                 std::uint32_t heap_mb, install::ProgressSink progress,
                                                 GameEventSink events) override;
  Status run_install_guarded(const modes::GameMode& mode, install::ProgressSink progress) override;
  Status run_repair_guarded(const modes::GameMode& mode, install::ProgressSink progress) override;
  std::optional<launch::RunningGame> load_running_game() override;
  // The error the core answers for a game it finds running but cannot watch.
  Result<std::shared_ptr<TrackedGame>> reattach_game(const launch::RunningGame& game, GameEventSink events) override;
  std::shared_ptr<UnwatchedGame> unwatched_game(const launch::RunningGame& game, GameEventSink events) override;
  std::string crash_summary(const std::vector<std::string>& stderr_lines,
                            std::optional<std::int32_t> exit_code) override;

 private:
  GameServices& games_;
};

}  // namespace tess::shell

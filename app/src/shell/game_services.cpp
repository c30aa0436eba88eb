/*
 * Stands in for the game side of the core when it cannot launch. Play, install and repair each
 * fail with a Launch error naming the action and the mode's id, and no running game is ever on
 * record. The crash summary is built from the exit code alone and ignores the error output.
 */
#include "shell/game_services.hpp"

#include <fmt/format.h>

namespace tess::shell {

namespace {

class PendingGameServices final : public GameServices {
 public:
  Result<std::shared_ptr<TrackedGame>> play_mode(const modes::GameMode& mode, const accounts::Account&, std::uint32_t,
                                                 install::ProgressSink, GameEventSink) override {
    return fail(unavailable("launching", mode));
  }
  Status run_install_guarded(const modes::GameMode& mode, install::ProgressSink) override {
    return fail(unavailable("installing", mode));
  }
  Status run_repair_guarded(const modes::GameMode& mode, install::ProgressSink) override {
    return fail(unavailable("repairing", mode));
  }
  std::optional<launch::RunningGame> load_running_game() override { return std::nullopt; }
  std::shared_ptr<TrackedGame> reattach_game(const launch::RunningGame&, GameEventSink) override { return nullptr; }
  std::string crash_summary(const std::vector<std::string>&, std::optional<std::int32_t> exit_code) override {
    if (exit_code) return fmt::format("le jeu s'est fermé avec le code {}", *exit_code);
    return "le jeu s'est fermé sans code de sortie";
  }

 private:
  static CoreError unavailable(std::string_view what, const modes::GameMode& mode) {
    // For example, unavailable("installing", mode) for a mode with id "x" gives the message
    // "installing x is not part of this build yet".
    return error::Launch{fmt::format("{} {} is not part of this build yet", what, mode.id)};
  }
};

}  // namespace

std::unique_ptr<GameServices> pending_game_services() { return std::make_unique<PendingGameServices>(); }

}  // namespace tess::shell

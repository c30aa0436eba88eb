#pragma once
// The commands that start game work and the take-over at start-up. play, install and repair run on the
// event loop: they only check, claim the game-operation slot, announce the first state and start a task,
// so they answer before any download; everything after that reaches the page as events.

#include <expected>
#include <string>

#include "modes/records.hpp"
#include "shell/app.hpp"
#include "shell/command_errors.hpp"
#include "shell/events.hpp"

namespace tess::shell {

// Installing when the mode is not installed; updating when it is, or when that cannot be told.
GameState install_state_for(const AppState& state, const modes::GameMode& mode);

std::expected<void, CommandError> play(App& app, const std::string& mode_id);
std::expected<void, CommandError> install(App& app, const std::string& mode_id);
std::expected<void, CommandError> repair(App& app, const std::string& mode_id);
// Asks a running game to end; nothing when none runs.
void stop_game(App& app);

// A game left running by an earlier run of the launcher is reported running and supervised again (a game
// that nothing can watch is looked at every second for its end instead); blocks until that is decided.
void reattach_running_game(App& app);

}  // namespace tess::shell

#pragma once
// The game side of the shell over the core: launches, the install and repair runners, running.json and the
// take-over, and the crash summary, all on the launcher state. A registered game outlives its handle: when
// the launcher quits while it runs, the game keeps running for the next launcher to take over, and only
// stop_game ends it. Going away cuts every game it handed out from the shell, so a game that ends while the
// launcher tears down reports to nothing that is gone.

#include <memory>

#include "launcher/launcher.hpp"
#include "shell/game_services.hpp"

namespace tess::shell {

// Must go after every task that uses it and before the application state whose slot holds its games.
std::unique_ptr<GameServices> core_game_services(launcher::Launcher& launcher);

}  // namespace tess::shell

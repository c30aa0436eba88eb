#pragma once
// The application handle that commands, tasks and hooks of the shell receive: the state, the windows (as
// the target of events), where work runs, and the game side of the core.

#include "desktop/window_system.hpp"
#include "shell/app_state.hpp"
#include "shell/game_services.hpp"
#include "shell/runtime.hpp"

namespace tess::shell {

struct App {
  AppState& state;
  desktop::WindowSystem& desktop;
  Runtime& runtime;
  GameServices& games;
};

}  // namespace tess::shell

#pragma once
// The application handle that commands, tasks and hooks of the shell receive: the state, the windows (as
// the target of events), where work runs, the game side of the core, the start-at-login entry and the
// folders the desktop keeps for the application (web view storage, logs).

#include "desktop/launch_at_login.hpp"
#include "desktop/window_system.hpp"
#include "platform/folders.hpp"
#include "shell/app_state.hpp"
#include "shell/game_services.hpp"
#include "shell/runtime.hpp"

namespace tess::shell {

struct App {
  AppState& state;
  desktop::WindowSystem& desktop;
  Runtime& runtime;
  GameServices& games;
  desktop::LaunchAtLogin& launch_at_login;
  platform::AppFolders folders;
};

}  // namespace tess::shell

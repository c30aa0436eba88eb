/*
 * Maps game states to their log names and picks out the three states of work under way.
 */
#include "shell/game_state.hpp"

namespace tess::shell {

std::string_view game_state_display(GameState state) {
  switch (state) {
    case GameState::Installing: return "Installing";
    case GameState::Updating: return "Updating";
    case GameState::Verifying: return "Verifying";
    case GameState::Running: return "Running";
    case GameState::Stopped: return "Stopped";
  }
  // Reached only by a value outside the enum, which is written as "Stopped".
  return "Stopped";
}

bool is_busy_state(GameState state) {
  return state == GameState::Installing || state == GameState::Updating || state == GameState::Verifying;
}

}  // namespace tess::shell

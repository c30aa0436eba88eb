#pragma once
// The state of a mode's game operation as the page is told it ("tess://game-state", and the answer of
// get_game): installing, updating, verifying, running or stopped, with what the stop carried.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "shell/command_errors.hpp"

namespace tess::shell {

enum class GameState { Installing, Updating, Verifying, Running, Stopped };

// How log lines write a state: "Installing", "Updating", ...
std::string_view game_state_display(GameState state);

struct GameStatePayload {
  std::string mode_id;
  GameState state{};
  bool background = false;
  std::optional<std::int64_t> exit_code;  // only when the game's exit code is known
  std::optional<CommandError> error;      // only when the operation failed or the game crashed
  std::optional<bool> skipped;            // true only for a background run that was given up without failing
};

// Installing, updating or verifying: an operation under way that has not started a game.
bool is_busy_state(GameState state);

}  // namespace tess::shell

template <>
struct tess::json::UnitEnum<tess::shell::GameState> {
  using S = tess::shell::GameState;
  static constexpr std::array variants{
      std::pair{S::Installing, std::string_view{"installing"}}, std::pair{S::Updating, std::string_view{"updating"}},
      std::pair{S::Verifying, std::string_view{"verifying"}}, std::pair{S::Running, std::string_view{"running"}},
      std::pair{S::Stopped, std::string_view{"stopped"}}};
};

template <>
struct tess::json::Record<tess::shell::GameStatePayload> {
  using T = tess::shell::GameStatePayload;
  static constexpr std::string_view name = "GameStatePayload";
  static constexpr auto fields =
      std::tuple{field("modeId", &T::mode_id, Absent::Required), field("state", &T::state, Absent::Required),
                 field("background", &T::background, Absent::Required),
                 field("exitCode", &T::exit_code, Absent::Optional, WriteNone::Omit),
                 field("error", &T::error, Absent::Optional, WriteNone::Omit),
                 field("skipped", &T::skipped, Absent::Optional, WriteNone::Omit)};
};

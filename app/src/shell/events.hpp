#pragma once
// The events the shell pushes to the page, and the two sinks through which core code reports: progress
// of an installation, and the output and exit of a game. Every event but "tess://game-log" goes to every
// window; emitting never fails its caller.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/records.hpp"
#include "install/progress.hpp"
#include "json/json.hpp"
#include "shell/app.hpp"
#include "shell/command_errors.hpp"
#include "shell/game_services.hpp"
#include "shell/game_state.hpp"

namespace tess::shell {

inline constexpr std::string_view kProgressEvent = "tess://progress";
inline constexpr std::string_view kGameStateEvent = "tess://game-state";
inline constexpr std::string_view kGameLogEvent = "tess://game-log";
inline constexpr std::string_view kModesChangedEvent = "tess://modes-changed";
inline constexpr std::string_view kMsLoginEvent = "tess://ms-login";
inline constexpr std::string_view kConsoleWindow = "console";

// Presence first (installing, updating, verifying: installing; running: playing since now; stopped or a
// mode the catalog does not know: in the launcher), then "tess://game-state" with background false.
void set_game_state(App& app, const std::string& mode_id, GameState state,
                    std::optional<std::int32_t> exit_code = std::nullopt,
                    std::optional<CommandError> error = std::nullopt);
// The background updater's announcement: background true, no exit code, presence untouched.
void emit_background_game_state(App& app, const std::string& mode_id, GameState state,
                                std::optional<CommandError> error = std::nullopt);
// The end of a background run that was given up (network trouble, cancellation): "stopped" without an error
// and with "skipped", so that the page neither reports a failure nor takes it for an update done.
void emit_background_skipped(App& app, const std::string& mode_id);

// The outcome of a Microsoft sign-in, tagged by "state".
struct MsLoginSuccess {
  accounts::Account account;
};
struct MsLoginError {
  CommandError error;
};
struct MsLoginCancelled {};
struct MsLoginEvent {
  using Variant = std::variant<MsLoginSuccess, MsLoginError, MsLoginCancelled>;
  Variant value;
};

void emit_ms_login(App& app, const MsLoginEvent& event);

// Turns each record into one "tess://progress" with "background" after the record's own keys.
install::ProgressSink make_progress_sink(App& app, bool background);

// Tells the page of the window `label`, which listens now, what the shell holds for it (PageRecap).
void recap_for_page(App& app, std::string_view label);

// The sink of one game: stdout and stderr lines to its console feed (stderr also into the 60-line tail),
// and its exit into the slot, with a crash summary unless the player stopped it, it exited with 0, or it
// was taken over and its code is unknown. Creating it starts the game's console feed, which ends when the
// last copy of the sink goes.
GameEventSink make_game_event_sink(App& app, std::string mode_id, StopFlag stop, bool adopted);

}  // namespace tess::shell

template <>
struct tess::json::Record<tess::shell::MsLoginSuccess> {
  using T = tess::shell::MsLoginSuccess;
  static constexpr std::string_view name = "variant MsLoginEvent::Success";
  static constexpr auto fields = std::tuple{field("account", &T::account, Absent::Required)};
};

template <>
struct tess::json::Record<tess::shell::MsLoginError> {
  using T = tess::shell::MsLoginError;
  static constexpr std::string_view name = "variant MsLoginEvent::Error";
  static constexpr auto fields = std::tuple{field("error", &T::error, Absent::Required)};
};

template <>
struct tess::json::Record<tess::shell::MsLoginCancelled> {
  static constexpr std::string_view name = "variant MsLoginEvent::Cancelled";
  static constexpr auto fields = std::tuple{};
};

template <>
struct tess::json::TaggedEnum<tess::shell::MsLoginEvent> {
  static constexpr std::string_view name = "MsLoginEvent";
  static constexpr std::string_view tag = "state";
  static constexpr std::array<std::string_view, 3> names{"success", "error", "cancelled"};
};

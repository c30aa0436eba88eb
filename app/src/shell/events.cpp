/*
 * Carries the shell's events to the page. Game-state and progress records are stored in the page
 * recap as well as emitted, so `recap_for_page` can replay them to a window that starts listening
 * later. Game-state announcements set the launcher presence before emitting. A game's sink wraps
 * one shared handler: stdout and stderr lines go to the game's console feed, stderr is also kept
 * in a tail, and the exit is recorded in the slot with a crash summary built from that tail.
 * Events reach the handler only while the runtime's visit gate still admits them.
 */
#include "shell/events.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "log/log.hpp"
#include "modes/catalog.hpp"
#include "routines/log_tail.hpp"
#include "shell/console_feed.hpp"

namespace tess::shell {

namespace {

constexpr std::string_view kCommandsTarget = "tess_launcher_lib::commands";

// The recap stores the state first, so a window recapped afterwards still learns it.
void emit_state(App& app, const GameStatePayload& payload) {
  app.state.recap.game_state(payload);
  app.desktop.emit(kGameStateEvent, json::write_compact(payload));
}

// The state of one game as its sink keeps it.
class GameEventHandler {
 public:
  // Building the handler starts the game's console feed, which lives as long as the handler does.
  GameEventHandler(App& app, std::string mode_id, StopFlag stop, bool adopted)
      : app_(app),
        mode_id_(std::move(mode_id)),
        stop_(std::move(stop)),
        adopted_(adopted),
        feed_(spawn_log_task(app.desktop, app.runtime)) {}

  void on_game_event(const GameEvent& event) {
    if (const auto* out = std::get_if<GameEvent::Stdout>(&event.value)) {
      feed_->send(LogLine{LogLine::Stream::Stdout, out->line});
    } else if (const auto* err = std::get_if<GameEvent::Stderr>(&event.value)) {
      {
        // The tail is locked because stderr lines and the exit may come from different watch
        // threads.
        std::lock_guard lock(tail_mutex_);
        tail_.push(err->line);
      }
      feed_->send(LogLine{LogLine::Stream::Stderr, err->line});
    } else {
      // Any event that is neither a stdout nor a stderr line is taken as the exit.
      on_exit(std::get<GameEvent::Exit>(event.value).code);
    }
  }

 private:
  void on_exit(std::optional<std::int32_t> code) {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(tail_mutex_);
      lines = tail_.lines();
    }
    std::optional<std::string> summary;
    const bool unknown_adopted = !code && adopted_;
    // The three cases with no summary: an adopted game with an unknown code, a game the player
    // stopped, and exit code 0. A launched game with no code does get one, because an empty
    // optional compares unequal to 0.
    if (!unknown_adopted && !stop_->load() && code != 0) {
      summary = app_.games.crash_summary(lines, code);
      log::error(kCommandsTarget, log::formatted("game exited on its own ({}): {}", mode_id_, *summary));
    }
    // Deferred means the launch has not registered the game yet; `announce_registered` in the game
    // commands reports the stored exit then.
    switch (app_.state.slot.record_game_exit(code, summary)) {
      case ExitRecord::WasRunning: {
        std::optional<CommandError> error;
        if (summary) error = command_error("game_crashed", *summary);
        set_game_state(app_, mode_id_, GameState::Stopped, code, std::move(error));
        break;
      }
      case ExitRecord::Deferred:
        break;  // told when the launch registers the game
      case ExitRecord::NothingRunning:
        log::warn(kCommandsTarget, log::formatted("exit of {} reported with nothing running", mode_id_));
        break;
    }
  }

  App& app_;
  const std::string mode_id_;
  const StopFlag stop_;
  const bool adopted_;
  std::mutex tail_mutex_;
  routines::LogTail tail_;
  const std::unique_ptr<ConsoleFeed> feed_;
};

}  // namespace

void set_game_state(App& app, const std::string& mode_id, GameState state, std::optional<std::int32_t> exit_code,
                    std::optional<CommandError> error) {
  // An unknown mode or a stopped game stays "in the launcher". Installing, updating and verifying
  // take the mode's presence.
  PresenceStatus status = InLauncher{};
  if (const auto mode = modes::find_mode(app.state.launcher->catalog(), mode_id)) {
    if (state == GameState::Running) status = presence_playing(*mode);
    else if (state != GameState::Stopped) status = presence_from_mode(*mode);
  }
  set_presence_status(app.state.presence, std::move(status));
  emit_state(app, GameStatePayload{mode_id, state, false, exit_code, std::move(error), std::nullopt});
}

void emit_background_game_state(App& app, const std::string& mode_id, GameState state,
                                std::optional<CommandError> error) {
  emit_state(app, GameStatePayload{mode_id, state, true, std::nullopt, std::move(error), std::nullopt});
}

void emit_background_skipped(App& app, const std::string& mode_id) {
  emit_state(app, GameStatePayload{mode_id, GameState::Stopped, true, std::nullopt, std::nullopt, true});
}

void emit_ms_login(App& app, const MsLoginEvent& event) {
  app.desktop.emit(kMsLoginEvent, json::write_compact(event));
}

install::ProgressSink make_progress_sink(App& app, bool background) {
  return [&desktop = app.desktop, &recap = app.state.recap, background](const install::InstallProgress& progress) {
    std::string payload = install::install_progress_json(progress);
    // The record is assumed to end with its object's closing brace: {"a":1} becomes
    // {"a":1,"background":true}. The recap keeps this extended payload.
    payload.pop_back();  // the closing brace: "background" follows the record's own keys
    payload += background ? R"(,"background":true})" : R"(,"background":false})";
    recap.progress(progress, background, payload);
    desktop.emit(kProgressEvent, std::move(payload));
  };
}

void recap_for_page(App& app, std::string_view label) {
  for (PageRecap::Event& event : app.state.recap.events()) {
    // Sent to the named window alone, not to every window.
    app.desktop.emit(event.name, std::move(event.payload), std::string(label));
  }
}

GameEventSink make_game_event_sink(App& app, std::string mode_id, StopFlag stop, bool adopted) {
  auto handler = std::make_shared<GameEventHandler>(app, std::move(mode_id), std::move(stop), adopted);
  // The game's watch threads are nobody's to join: once the application has stopped, they touch nothing.
  return [handler, gate = app.runtime.visits()](const GameEvent& event) {
    // A falsy visit means the application has stopped, and the event is dropped. The visit is held
    // while the handler runs.
    if (const VisitGate::Visit visit = gate->enter()) handler->on_game_event(event);
  };
}

}  // namespace tess::shell

/*
 * Starts, installs, repairs, stops and re-attaches the launcher's single game, with the activity
 * slot admitting one activity at a time. Each command claims the slot for its mode, announces the
 * new state, and posts the long work to the blocking pool. That task either clears the slot and
 * announces Stopped, with an error on failure, or registers the running game. A shared stop flag
 * links the game's event sink to `stop_game`, so that a game stopped by the player gets no crash
 * summary. A game left running from an earlier launcher run is re-attached, or polled every second
 * when it cannot be watched.
 */
#include "shell/game_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "config/memory.hpp"
#include "instance/record.hpp"
#include "log/log.hpp"

namespace tess::shell {

namespace {

constexpr std::string_view kCommandsTarget = "tess_launcher_lib::commands";

// How often a game that nothing watches is looked at for its end.
constexpr std::chrono::seconds kUnwatchedGameLook{1};

std::unexpected<CommandError> refuse(CommandError error) { return std::unexpected(std::move(error)); }

std::optional<CommandError> crash_error(const GameExit& exit) {
  if (!exit.summary) return std::nullopt;
  return command_error("game_crashed", *exit.summary);
}

// The game answered by the launch is registered; an exit it reported before that ends it at once.
void announce_registered(App& app, const std::string& mode_id, std::shared_ptr<TrackedGame> game, StopFlag stop,
                         bool keep_summary) {
  // An exit reported before registration is handed back here, so the game is announced Stopped
  // rather than Running. When `keep_summary` is false, no crash error is attached.
  if (auto exit = app.state.slot.register_running_game(std::move(game), std::move(stop))) {
    set_game_state(app, mode_id, GameState::Stopped, exit->code,
                   keep_summary ? crash_error(*exit) : std::nullopt);
  } else {
    set_game_state(app, mode_id, GameState::Running);
  }
}

void launch_task(App& app, const modes::GameMode& mode, const accounts::Account& account, std::uint32_t heap_mb,
                 install::ProgressSink progress, GameEventSink events, StopFlag stop) {
  auto game = app.games.play_mode(mode, account, heap_mb, std::move(progress), std::move(events));
  if (!game) {
    // When the launch fails, the slot is freed and the page gets Stopped with the core error. No
    // game is registered.
    log::error(kCommandsTarget, log::formatted("play failed: {}", core_error_display(game.error())));
    app.state.slot.clear_activity();
    set_game_state(app, mode.id, GameState::Stopped, std::nullopt, command_error_from_core(game.error()));
    return;
  }
  // Only a game this launcher started keeps its crash summary.
  announce_registered(app, mode.id, std::move(*game), std::move(stop), true);
}

// A game that runs on unwatched is still the launcher's one game: shown running, stopped on request, and
// looked at every second until it ends or the launcher quits (the game then runs on for the next start).
void take_over_unwatched(App& app, const launch::RunningGame& record, GameEventSink events, StopFlag stop) {
  std::shared_ptr<UnwatchedGame> game = app.games.unwatched_game(record, std::move(events));
  // Announced like a watched game, with its crash summary dropped.
  announce_registered(app, record.mode_id, game, std::move(stop), false);
  app.runtime.blocking().post([&app, game = std::move(game)]() {
    // The loop ends when `report_if_ended` sees the end, or when `sleep_for` returns false because
    // the launcher is shutting down. The game itself is left running.
    while (!game->report_if_ended() && app.runtime.shutdown().sleep_for(kUnwatchedGameLook)) {
    }
  });
}

using Runner = Status (GameServices::*)(const modes::GameMode&, install::ProgressSink);

void runner_task(App& app, const modes::GameMode& mode, install::ProgressSink progress, GameState state,
                 Runner runner) {
  // `runner` is a pointer to a member of `GameServices`, either the guarded install or the guarded
  // repair.
  const Status outcome = (app.games.*runner)(mode, std::move(progress));
  // The slot is freed before Stopped is announced, so by the time the page hears it, a new
  // activity can begin.
  app.state.slot.clear_activity();
  if (outcome) {
    set_game_state(app, mode.id, GameState::Stopped);
    return;
  }
  log::error(kCommandsTarget, log::formatted("{} of {} failed: {}", game_state_display(state), mode.id,
                                             core_error_display(outcome.error())));
  set_game_state(app, mode.id, GameState::Stopped, std::nullopt, command_error_from_core(outcome.error()));
}

std::expected<void, CommandError> start_runner(App& app, const std::string& mode_id, bool verify, Runner runner) {
  auto mode = find_mode_or_error(*app.state.launcher, mode_id);
  if (!mode) return refuse(mode.error());
  // A repair always shows Verifying. An install shows Installing or Updating, depending on what is
  // on disk.
  const GameState state = verify ? GameState::Verifying : install_state_for(app.state, *mode);
  // Claiming can fail when another activity holds the slot; the call is then refused with a
  // conflict error.
  if (auto claimed = app.state.slot.try_begin_activity(mode->id); !claimed) return refuse(conflict_error(claimed.error()));
  set_game_state(app, mode->id, state);
  app.runtime.blocking().post([&app, mode = std::move(*mode), progress = make_progress_sink(app, false),
                               state, runner]() { runner_task(app, mode, progress, state, runner); });
  return {};
}

}  // namespace

GameState install_state_for(const AppState& state, const modes::GameMode& mode) {
  const auto status = instance::install_status(state.launcher->data_dir(), mode.id, mode.minecraft);
  // When the install status cannot be read, the mode is treated as an update.
  if (status && std::holds_alternative<instance::NotInstalled>(status->value)) return GameState::Installing;
  return GameState::Updating;
}

std::expected<void, CommandError> play(App& app, const std::string& mode_id) {
  // An early refusal, before accounts and settings are read. The slot is still claimed later,
  // since another call may take it in between.
  if (auto conflict = app.state.slot.activity_conflict()) return refuse(conflict_error(*conflict));
  auto mode = find_mode_or_error(*app.state.launcher, mode_id);
  if (!mode) return refuse(mode.error());
  // The active account is copied out while the store is held; an empty result means no account is
  // active.
  const auto account = app.state.accounts.with([](const accounts::AccountsStore& s) -> std::optional<accounts::Account> {
    const accounts::Account* active = accounts::active_account(s.file);
    if (active == nullptr) return std::nullopt;
    return *active;
  });
  if (!account) return refuse(command_error("no_account", "add an account first"));
  const auto& kinds = mode->accounts.kinds;
  // The mode lists the account kinds it accepts; an active account of any other kind is refused.
  if (std::find(kinds.begin(), kinds.end(), account->kind) == kinds.end()) {
    return refuse(command_error("account_not_accepted", fmt::format("{} does not accept this account type", mode->name)));
  }
  const std::uint32_t heap_mb = app.state.settings.with([&](const config::SettingsStore& s) {
    return config::effective_memory_mb(s.settings, mode_id, mode->recommended_ram_mb, app.state.memory);
  });
  if (auto claimed = app.state.slot.try_begin_activity(mode_id); !claimed) return refuse(conflict_error(claimed.error()));
  set_game_state(app, mode_id, install_state_for(app.state, *mode));
  auto progress = make_progress_sink(app, false);
  // This flag is shared by the event sink, the launch task and later the slot; `stop_game` sets
  // it.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto events = make_game_event_sink(app, mode_id, stop, false);
  app.runtime.blocking().post([&app, mode = std::move(*mode), account = *account, heap_mb,
                               progress = std::move(progress), events = std::move(events),
                               stop = std::move(stop)]() mutable {
    launch_task(app, mode, account, heap_mb, std::move(progress), std::move(events), std::move(stop));
  });
  return {};
}

std::expected<void, CommandError> install(App& app, const std::string& mode_id) {
  return start_runner(app, mode_id, false, &GameServices::run_install_guarded);
}

std::expected<void, CommandError> repair(App& app, const std::string& mode_id) {
  return start_runner(app, mode_id, true, &GameServices::run_repair_guarded);
}

void stop_game(App& app) {
  auto handles = app.state.slot.running_stop_handles();
  if (!handles) return;
  // The flag is set before the stop request, so the exit handler already sees a player stop and
  // builds no crash summary.
  handles->second->store(true);
  handles->first->request_stop();
}

void reattach_running_game(App& app) {
  const auto record = app.games.load_running_game();
  if (!record) return;
  // When the slot is already taken, nothing is re-attached.
  if (!app.state.slot.try_begin_activity(record->mode_id)) return;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  GameEventSink events = make_game_event_sink(app, record->mode_id, stop, true);
  auto game = app.games.reattach_game(*record, events);
  // An error means the game cannot be watched; it is then polled as an unwatched game instead.
  if (!game) {
    log::warn(kCommandsTarget,
              log::formatted("cannot watch the game of {} (pid {}): {}; looking for its end every second",
                             record->mode_id, record->pid, core_error_display(game.error())));
    take_over_unwatched(app, *record, std::move(events), std::move(stop));
    return;
  }
  // Success with no game means the recorded process has ended, so the slot claimed above is freed
  // again.
  if (!*game) {
    log::info(kCommandsTarget,
              log::formatted("the game of {} (pid {}) is gone", record->mode_id, record->pid));
    app.state.slot.clear_activity();
    return;
  }
  log::info(kCommandsTarget,
            log::formatted("taking over the game of {} (pid {})", record->mode_id, record->pid));
  announce_registered(app, record->mode_id, std::move(*game), std::move(stop), false);
}

}  // namespace tess::shell

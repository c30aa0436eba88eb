#include "shell/updater.hpp"

#include <fmt/format.h>

#include "instance/record.hpp"
#include "log/log.hpp"
#include "modes/catalog.hpp"
#include "shell/events.hpp"

namespace tess::shell {

namespace {

constexpr std::string_view kUpdaterTarget = "tess_launcher_lib::updater";

bool installed(const AppState& state, const modes::GameMode& mode) {
  const auto status = instance::install_status(state.launcher->data_dir(), mode.id, mode.minecraft);
  return status && !std::holds_alternative<instance::NotInstalled>(status->value);
}

void update_mode(App& app, const modes::GameMode& mode) {
  emit_background_game_state(app, mode.id, GameState::Updating);
  const Status outcome = app.games.run_install_guarded(mode, make_progress_sink(app, true));
  if (outcome) {
    emit_background_game_state(app, mode.id, GameState::Stopped);
    return;
  }
  const std::string text = core_error_display(outcome.error());
  if (is_benign_update_error(outcome.error())) {
    log::info(kUpdaterTarget, log::formatted("background update of {} skipped: {}", mode.id, text));
    emit_background_skipped(app, mode.id);
    return;
  }
  log::error(kUpdaterTarget, log::formatted("background update of {} failed: {}", mode.id, text));
  emit_background_game_state(app, mode.id, GameState::Stopped, command_error_from_core(outcome.error()));
}

}  // namespace

bool is_benign_update_error(const CoreError& error) {
  return std::string_view(error_code(error)) == "network" || error.is<error::Cancelled>();
}

void update_installed_modes(App& app) {
  if (!app.state.updates.try_start()) return;
  for (const modes::GameMode& mode : modes::catalog_snapshot(app.state.launcher->catalog())) {
    if (app.state.launcher->is_shut_down()) break;  // quitting or purging: no further mode is started
    if (!mode.available || app.state.slot.activity_conflict() || !installed(app.state, mode)) continue;
    update_mode(app, mode);
  }
  app.state.updates.finish();
}

void spawn_update_loop(App& app) {
  app.runtime.blocking().post([&app]() {
    const rt::CancelToken& shutdown = app.runtime.shutdown();
    if (!shutdown.sleep_for(kFirstUpdateDelay)) return;
    do {
      update_installed_modes(app);
    } while (shutdown.sleep_for(kUpdatePeriod));
  });
}

void check_updates_if_stale(App& app) {
  if (!app.state.updates.stale(kUpdateStaleAfter)) return;
  app.runtime.blocking().post([&app]() { update_installed_modes(app); });
}

}  // namespace tess::shell

#include "shell/mods_write_commands.hpp"

#include <mutex>

#include "mods/force_import.hpp"
#include "mods/import_sources.hpp"
#include "mods/mods_files.hpp"
#include "mods/player_changes.hpp"
#include "mods/sync.hpp"
#include "shell/events.hpp"
#include "system/known_folders.hpp"

namespace tess::shell {

namespace {

std::unexpected<CommandError> refuse(CommandError error) { return std::unexpected(std::move(error)); }
std::unexpected<CommandError> refuse_core(const CoreError& error) { return refuse(command_error_from_core(error)); }

// The steps every change takes before it touches anything: the mode, then the guard.
struct Opening {
  modes::GameMode mode;
  bool running = false;
};

std::expected<Opening, CommandError> open_change(const App& app, std::string_view mode_id) {
  auto mode = find_mode_for_mods(*app.state.launcher, mode_id);
  if (!mode) return refuse(mode.error());
  auto running = mods_change_guard(app.state, mode_id);
  if (!running) return refuse(running.error());
  return Opening{std::move(*mode), *running};
}

// A change of mods.json, then its resync.
template <class Change> std::expected<void, CommandError> change_then_resync(App& app, const std::string& mode_id, Change change) {
  auto opening = open_change(app, mode_id);
  if (!opening) return refuse(opening.error());
  if (Status changed = change(opening->mode); !changed) return refuse_core(changed.error());
  return resync_mode_mods(app, mode_id, opening->running);
}

}  // namespace

std::expected<bool, CommandError> mods_change_guard(const AppState& state, std::string_view mode_id) {
  if (auto busy = state.slot.busy_mode()) {
    return refuse(conflict_error(ActivityConflict{ActivityConflict::Kind::Busy, *busy}));
  }
  const auto running = state.slot.running_mode();
  return running && *running == mode_id;
}

std::expected<void, CommandError> resync_mode_mods(App& app, const std::string& mode_id, bool running) {
  auto& launcher = *app.state.launcher;
  // The change waits in mods.pending until a synchronisation applies it (the synchronisation removes the
  // mark as its last step): this one, or the next launch when this one fails or the game runs.
  if (Status marked = mods::mark_mods_pending(launcher, mode_id); !marked) return refuse_core(marked.error());
  if (running) return {};
  auto mode = find_mode_for_mods(launcher, mode_id);
  if (!mode) return refuse(mode.error());
  auto progress = make_progress_sink(app, false);
  auto instance_lock = launcher.instance_lock(mode_id);
  std::lock_guard guard(*instance_lock);
  // A play of the mode may have taken the slot (and even started the game) while this waited for the lock:
  // its jars are left alone, and the play or the next one applies the change.
  if (app.state.slot.running_mode() == mode_id || app.state.slot.busy_mode() == mode_id) return {};
  auto synced = mods::sync_mods(launcher, launcher.current_install_token(), mode->id, mode->minecraft, mode->client_mod,
                                progress);
  if (!synced) return refuse_core(synced.error());
  return {};
}

std::expected<InstallPlan, CommandError> mods_install(App& app, const std::string& mode_id, const std::string& project) {
  auto opening = open_change(app, mode_id);
  if (!opening) return refuse(opening.error());
  auto& launcher = *app.state.launcher;
  auto outcome = mods::install_player_mod(launcher, mods::modrinth_client(launcher), mode_id, project,
                                          opening->mode.minecraft);
  if (!outcome) return refuse_core(outcome.error());
  if (auto synced = resync_mode_mods(app, mode_id, opening->running); !synced) return refuse(synced.error());
  return InstallPlan{std::move(outcome->adds), std::move(outcome->blockers), std::move(outcome->conflicts), true};
}

std::expected<void, CommandError> mods_update(App& app, const std::string& mode_id, const std::string& project) {
  auto& launcher = *app.state.launcher;
  return change_then_resync(app, mode_id, [&](const modes::GameMode& mode) {
    return mods::update_player_mod(launcher, mods::modrinth_client(launcher), mode_id, project, mode.minecraft);
  });
}

std::expected<void, CommandError> mods_set_version(App& app, const std::string& mode_id, const std::string& project,
                                                   const std::string& version) {
  auto& launcher = *app.state.launcher;
  return change_then_resync(app, mode_id, [&](const modes::GameMode& mode) {
    return mods::pin_player_mod_version(launcher, mods::modrinth_client(launcher), mode_id, project, version,
                                        mode.minecraft);
  });
}

std::expected<void, CommandError> mods_set_enabled(App& app, const std::string& mode_id, const std::string& project,
                                                   bool enabled) {
  return change_then_resync(app, mode_id, [&](const modes::GameMode&) {
    return mods::set_player_mod_enabled(*app.state.launcher, mode_id, project, enabled);
  });
}

std::expected<std::vector<std::string>, CommandError> mods_remove(App& app, const std::string& mode_id,
                                                                  const std::string& project) {
  auto opening = open_change(app, mode_id);
  if (!opening) return refuse(opening.error());
  auto removed = mods::remove_player_mod(*app.state.launcher, mode_id, project);
  if (!removed) return refuse_core(removed.error());
  if (auto synced = resync_mode_mods(app, mode_id, opening->running); !synced) return refuse(synced.error());
  return std::move(*removed);
}

std::expected<std::vector<std::string>, CommandError> mods_force_import(App& app, const std::string& mode_id,
                                                                        const std::vector<std::string>& paths) {
  auto opening = open_change(app, mode_id);
  if (!opening) return refuse(opening.error());
  const auto& data = app.state.launcher->data_dir();
  // Only the jars of the folders the import offers may be copied.
  std::vector<std::filesystem::path> offered;
  for (auto& source : mods::list_mod_import_sources(system::known_folders(), data, mode_id)) {
    offered.push_back(std::move(source.folder));
  }
  auto copied = mods::copy_mod_jars(data, mode_id, paths, offered);
  if (!copied) return refuse_core(copied.error());
  if (opening->running) {
    if (Status marked = mods::mark_mods_pending(*app.state.launcher, mode_id); !marked) return refuse_core(marked.error());
  }
  return std::move(*copied);
}

}  // namespace tess::shell

#pragma once
// The commands with which the player changes a mode's mods: install, remove, enable or disable, update,
// pin a version, and force jars in. Each is refused while any mode's installation holds the game-operation
// slot (never taking the slot itself), changes mods.json, and then has the change applied: at once by a
// synchronisation reporting its progress to the page, or, while that mode's game runs, by the mods.pending
// mark that the next launch honours. The forced import only copies, marking the pending sync likewise.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/command_errors.hpp"
#include "shell/result_views.hpp"

namespace tess::shell {

// Whether this mode's game is running, or "busy" naming the mode an installation holds the slot for.
std::expected<bool, CommandError> mods_change_guard(const AppState& state, std::string_view mode_id);
// Applies what mods.json now holds: the mods.pending mark, then, unless the game runs (or a play of the
// mode holds the slot, checked again under the lock), a synchronisation under the mode's instance lock with
// "tess://progress" events, which removes the mark when it ends well.
std::expected<void, CommandError> resync_mode_mods(App& app, const std::string& mode_id, bool running);

std::expected<InstallPlan, CommandError> mods_install(App& app, const std::string& mode_id, const std::string& project);
std::expected<void, CommandError> mods_update(App& app, const std::string& mode_id, const std::string& project);
std::expected<void, CommandError> mods_set_version(App& app, const std::string& mode_id, const std::string& project,
                                                   const std::string& version);
std::expected<void, CommandError> mods_set_enabled(App& app, const std::string& mode_id, const std::string& project,
                                                   bool enabled);
// The removed project ids, the asked one first.
std::expected<std::vector<std::string>, CommandError> mods_remove(App& app, const std::string& mode_id,
                                                                  const std::string& project);
// The names copied; blocking file work.
std::expected<std::vector<std::string>, CommandError> mods_force_import(App& app, const std::string& mode_id,
                                                                        const std::vector<std::string>& paths);

}  // namespace tess::shell

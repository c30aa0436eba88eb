#pragma once
// The page's settings commands and the questions about one mode's instance: the stored settings, saving
// them (then bringing start-at-login and the presence's enabled flag in line), the player's order of the
// modes, the time played, the install status and the removal of an instance. The settings lock is held
// across validation and the write of config.json, and released before anything else is touched.

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "shell/app.hpp"
#include "shell/command_errors.hpp"

namespace tess::shell {

CommandAnswer get_settings(App& app);
// The stored settings after the save; a memory value out of range answers "invalid_data" and changes
// nothing.
CommandAnswer set_settings(App& app, config::Settings settings);
// Keeps the ids that name a mode of the catalog, in the given order (repeats included).
CommandAnswer set_mode_order(App& app, const std::vector<std::string>& order);
// Milliseconds played; 0 for a mode without an instance, whatever the id.
CommandAnswer get_playtime(App& app, std::string_view mode_id);
// {"state": "notInstalled" | "ready" | "updateAvailable", "installed": version (the last only)}.
CommandAnswer get_install_status(App& app, std::string_view mode_id);
// Removes the mode's instance folder. Refused while any mode holds the game-operation slot; while the
// folder goes the slot is held for the mode and so is its instance lock, so that no play, install, repair
// or background update works in the folder at the same time.
CommandAnswer uninstall(App& app, const std::string& mode_id);

}  // namespace tess::shell

#pragma once
// The player's changes to a mode's mods.json: adding a Modrinth project with the dependencies it needs,
// pinning a mod to the newest or to a chosen compatible version, and removing a mod with the dependencies
// that were there only for it. Each holds the mode's mods.json lock from its read to its write, and never
// while it asks Modrinth; the synchronisation that makes the mods folder follow is the caller's next step.

#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "mods/install_plan.hpp"
#include "mods/modrinth.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::mods {

struct InstallOutcome {
  std::vector<std::string> adds;  // never empty
  std::vector<InstallBlocker> blockers;
  std::vector<InstallConflict> conflicts;
};

// Resolves the project strictly (a failure other than a 404 is returned and nothing is written) and the
// installed mods leniently, plans, and writes the additions with what Modrinth says of them (nothing when
// it cannot say). Blockers and conflicts do not stop the write. An installed dependency-only mod asked for
// by name becomes the player's choice; nothing to add otherwise is `Mods` "nothing to install for {}".
Result<InstallOutcome> install_player_mod(launcher::Launcher& launcher, const ModrinthClient& client,
                                          std::string_view mode_id, const std::string& project,
                                          std::string_view game_version);

// Pins the newest compatible version, also when it is pinned already; `Mods` "{} has no version for {}"
// when there is none.
Status update_player_mod(launcher::Launcher& launcher, const ModrinthClient& client, std::string_view mode_id,
                         const std::string& project, std::string_view game_version);

// Pins the given version when it is compatible; `Mods` "{} is not a version of {} for {}" otherwise.
Status pin_player_mod_version(launcher::Launcher& launcher, const ModrinthClient& client, std::string_view mode_id,
                              const std::string& project, const std::string& version_id,
                              std::string_view game_version);

// Writes mods.json without the removal set (also when nothing left it) and answers that set.
Result<std::vector<std::string>> remove_player_mod(launcher::Launcher& launcher, std::string_view mode_id,
                                                   const std::string& project);

}  // namespace tess::mods

#pragma once
// The mods synchronisation of one mode: makes instances/<mode id>/mods match what the mode should run. Three
// sources decide the wanted files, in this order: the network's modpack (its newest release for the game
// version), the mode's own client mod, and the player's mods of mods.json, each pinned to a Modrinth
// version. On the way it installs the Fabric loader the pack pins (profile and libraries). When Modrinth
// cannot be reached, the previous lock is replayed: its cached pack, and the last file of each player mod.
// The install pipeline runs it under the mode's instance lock, as do the resyncs after a mods change.

#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "install/progress.hpp"
#include "modes/records.hpp"
#include "mods/modrinth.hpp"
#include "mods/records.hpp"
#include "net/client.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::mods {

struct ModsSyncOutcome {
  std::string loader_version;  // the Fabric loader the pack pins, whose saved profile the launch merges
  std::string pack_name;
  LockPack pack;
};

// Reports the stage "mods", "loader" with the loader libraries' counts, then "mods" with the mod files'
// counts. Every network wait races `net`'s token. Nothing in the instance changes before the last step;
// the lock is written last and mods.pending removed after it, unless a change wrote it after this run
// started (mods/mods_files.hpp).
Result<ModsSyncOutcome> sync_mods(launcher::Launcher& launcher, const net::NetContext& net, std::string_view mode_id,
                                  std::string_view game_version, const std::optional<modes::ClientMod>& client_mod,
                                  const install::ProgressSink& progress);

// The lock entry of the player mod's pinned version; none when that version is no longer listed for the
// game version; the request's or the file's failure otherwise.
Result<std::optional<LockFile>> resolve_player_mod_file(const ModrinthClient& client, const PlayerMod& mod,
                                                        std::string_view game_version);

}  // namespace tess::mods

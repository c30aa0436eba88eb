#pragma once
// What the mods panel reads of one mode: the overview (the network modpack of the lock, the player's mods
// with their state, the files of the mods folder that nothing manages, whether changes wait for the next
// launch), one page of Modrinth search results marked with what the player can do with each, and the
// updates the player's pinned mods could take. Only the overview writes: it completes the Modrinth
// metadata of player mods that were added without it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "mods/modrinth.hpp"
#include "mods/records.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::mods {

// What the player can do with a Modrinth project in one mode, in the page's order.
enum class ProjectState { Installable, Installed, InPack };

// The network modpack as the lock records it.
struct PackSummary {
  std::string name;
  std::string version_number;
  std::vector<std::string> files;  // the pack's mod files, without "mods/", in lock order
};

struct InstalledMod {
  PlayerMod mod;
  std::string display_name;
  bool stale = false;             // kept from an earlier resolution, or not placed at all
  bool provided_by_pack = false;  // the network modpack ships it too
};

struct ModsOverviewData {
  std::optional<std::string> loader;  // the lock's Fabric loader version
  std::optional<PackSummary> pack;
  std::vector<InstalledMod> installed;  // mods.json order
  std::vector<std::string> manual;      // names in the mods folder no lock entry accounts for, byte order
  bool pending = false;
};

struct SearchResults {
  SearchPage page;
  std::vector<ProjectState> states;  // one per hit, in the page's order
};

// The name to show: the entry's name, else its slug when that says more than the project id, else the id.
std::string player_mod_display_name(const PlayerMod& mod);

// The pack set wins over the player's set.
ProjectState project_state(const std::string& project, const std::set<std::string>& pack_projects,
                           const std::set<std::string>& player_projects);

// Fills missing metadata through one projects request (its failure is ignored and the entries stay
// unchecked) and saves mods.json under the mode's mods.json lock, which is not held while Modrinth is asked;
// the save's failure is returned.
Result<ModsOverviewData> mods_overview(launcher::Launcher& launcher, const ModrinthClient& client,
                                       std::string_view mode_id);

// One page of Fabric mods for the game version, each hit with its state in the mode.
Result<SearchResults> search_mode_mods(launcher::Launcher& launcher, const ModrinthClient& client,
                                       std::string_view mode_id, const SearchQuery& query);

// project -> the newest compatible version id, for each player mod pinned to another one; mods are asked
// one after the other and a failed request leaves that mod out.
Result<std::map<std::string, std::string>> player_mod_updates(launcher::Launcher& launcher,
                                                              const ModrinthClient& client, std::string_view mode_id,
                                                              std::string_view game_version);

}  // namespace tess::mods

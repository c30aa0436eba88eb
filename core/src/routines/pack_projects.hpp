#pragma once
// Which Modrinth projects the network's modpack ships, read from the modpack index or from the mods lock,
// and the split of the player's own mods by those projects.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/pack_index.hpp"
#include "mods/records.hpp"

namespace tess::routines {

// The project id in a Modrinth download address (".../data/<id>/versions/..."): 1 to 32 ASCII letters or
// digits right after the first "/data/"; none otherwise.
std::optional<std::string> project_id_from_url(std::string_view url);

// Adds the project of each index file that has a download address, taken from its first address.
void collect_pack_project_ids(const std::vector<mods::PackFile>& files, std::set<std::string>& ids);

// Adds the project of each lock entry that came with the pack and names one.
void collect_pack_origin_project_ids(const std::vector<mods::LockFile>& files, std::set<std::string>& ids);

// The player's mods whose project is in `projects` (first), and the others (second), each in list order.
std::pair<std::vector<const mods::PlayerMod*>, std::vector<const mods::PlayerMod*>> partition_mods_by_project(
    const std::vector<mods::PlayerMod>& mods, const std::set<std::string>& projects);

}  // namespace tess::routines

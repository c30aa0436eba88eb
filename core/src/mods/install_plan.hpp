#pragma once
// What adding one Modrinth project to a mode's mods takes: the newest compatible version of it and, breadth
// first, of its required dependencies (the candidates), then the plan made of them against what the mode
// already has (the network modpack, the player's mods): the mods to add, the installed mods that a new one
// requires, what blocks an addition and what declares itself incompatible. Also which player mods leave
// with a removed one.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/core_error.hpp"
#include "mods/modrinth.hpp"
#include "mods/records.hpp"

namespace tess::mods {

// Requirements are followed this many levels below the asked project; deeper ones are neither resolved nor
// planned.
inline constexpr std::size_t kMaxDependencyDepth = 8;

// project id -> its compatible versions, newest first (empty: none). The first is the project's candidate.
using CandidateMap = std::map<std::string, std::vector<ProjectVersion>, std::less<>>;

struct NoCompatibleVersion {
  std::string project;
};
struct AlreadyInPack {
  std::string project;
};
struct MissingDependency {
  std::string project;  // the project that requires
  std::string dep;      // a project id, or a version id when the dependency names only a version
};
struct Unavailable {
  std::string project;
};
struct InstallBlocker {
  using Variant = std::variant<NoCompatibleVersion, AlreadyInPack, MissingDependency, Unavailable>;
  Variant value;
};

// One of the two declares the other incompatible.
struct InstallConflict {
  std::string project;  // a project being added
  std::string with;     // an installed or pack project
};

struct PlannedMod {
  std::string project;
  std::string version_id;
  std::vector<std::string> required_by;  // the project that required it; empty for the asked one
  bool is_explicit = false;
};

// An installed player mod that a project being added requires.
struct RequirerLink {
  std::string dependency;
  std::string requirer;
};

struct ModInstallPlan {
  std::vector<PlannedMod> additions;
  std::vector<RequirerLink> links;
  std::vector<InstallBlocker> blockers;
  std::vector<InstallConflict> conflicts;
};

struct InstallPlanInput {
  std::set<std::string> pack_projects;
  std::vector<PlayerMod> installed;
  CandidateMap candidates;
  std::set<std::string> unavailable;  // projects whose versions could not be read
};

// Fills the map from the starting projects down their required dependencies, level by level, asking for
// the projects that neither the map, the unavailable set nor the skip set holds. A 404 is an empty list.
// Lenient: a project whose versions cannot be read becomes unavailable, and a dependency named by a
// version that cannot be fetched stays without project (both with a warning); otherwise the first failure
// is returned.
Status resolve_install_candidates(const ModrinthClient& client, std::string_view game_version,
                                  const std::vector<std::string>& start, const std::set<std::string>& skip,
                                  CandidateMap& candidates, std::set<std::string>& unavailable, bool lenient);

// The newest compatible version of the project; none when it was not resolved or has none.
const ProjectVersion* candidate_version(const InstallPlanInput& input, std::string_view project);

// No input or output.
ModInstallPlan plan_mod_install(const std::string& project, const InstallPlanInput& input);

// The project (installed or not), then, pass after pass, every dependency-only player mod all of whose
// requirers are leaving or are no player mods, in mods.json order.
std::vector<std::string> removal_set(const std::string& project, const std::vector<PlayerMod>& installed);

}  // namespace tess::mods

#include "mods/install_plan.hpp"

#include <algorithm>
#include <deque>

#include "log/log.hpp"

namespace tess::mods {

namespace {

constexpr std::string_view kApiTarget = "tess_core::mods::api";
constexpr std::string_view kRequired = "required";
constexpr std::string_view kIncompatible = "incompatible";

bool is_not_found(const CoreError& error) {
  const auto* status = error.get_if<error::HttpStatus>();
  return status != nullptr && status->status == 404;
}

// The versions of one project; a 404 is a project without any.
Result<std::vector<ProjectVersion>> compatible_versions(const ModrinthClient& client, const std::string& project,
                                                        std::string_view game_version) {
  auto versions = project_versions(client, project, game_version, kFabricLoader);
  if (!versions && is_not_found(versions.error())) return std::vector<ProjectVersion>{};
  return versions;
}

// The projects the candidate requires, each named by project; a dependency named only by its version gets
// the project of that version written into it.
Result<std::vector<std::string>> required_projects(const ModrinthClient& client, ProjectVersion& candidate,
                                                   bool lenient) {
  std::vector<std::string> next;
  for (auto& dependency : candidate.dependencies) {
    if (dependency.dependency_type != kRequired) continue;
    if (dependency.project_id) {
      next.push_back(*dependency.project_id);
      continue;
    }
    if (!dependency.version_id) continue;
    auto version = version_by_id(client, *dependency.version_id);
    if (!version) {
      if (!lenient) return fail(std::move(version.error()));
      log::warn(kApiTarget, "could not read a dependency",
                {{"version", *dependency.version_id}, {"error", core_error_display(version.error())}});
      continue;
    }
    dependency.project_id = version->project_id;
    next.push_back(version->project_id);
  }
  return next;
}

bool installed_has(const std::vector<PlayerMod>& installed, std::string_view project) {
  return std::any_of(installed.begin(), installed.end(), [&](const PlayerMod& m) { return m.project == project; });
}

}  // namespace

Status resolve_install_candidates(const ModrinthClient& client, std::string_view game_version,
                                  const std::vector<std::string>& start, const std::set<std::string>& skip,
                                  CandidateMap& candidates, std::set<std::string>& unavailable, bool lenient) {
  std::vector<std::string> level = start;
  for (std::size_t depth = 0; depth <= kMaxDependencyDepth && !level.empty(); ++depth) {
    std::vector<std::string> next;
    for (const auto& project : level) {
      if (candidates.contains(project) || unavailable.contains(project) || skip.contains(project)) continue;
      auto versions = compatible_versions(client, project, game_version);
      if (!versions) {
        if (!lenient) return fail(std::move(versions.error()));
        log::warn(kApiTarget, "could not read versions",
                  {{"project", project}, {"error", core_error_display(versions.error())}});
        unavailable.insert(project);
        continue;
      }
      if (!versions->empty()) {
        auto required = required_projects(client, versions->front(), lenient);
        if (!required) return fail(std::move(required.error()));
        next.insert(next.end(), required->begin(), required->end());
      }
      candidates.emplace(project, std::move(*versions));
    }
    level = std::move(next);
  }
  return {};
}

const ProjectVersion* candidate_version(const InstallPlanInput& input, std::string_view project) {
  auto found = input.candidates.find(project);
  if (found == input.candidates.end() || found->second.empty()) return nullptr;
  return &found->second.front();
}

ModInstallPlan plan_mod_install(const std::string& project, const InstallPlanInput& input) {
  ModInstallPlan plan;
  if (input.pack_projects.contains(project)) {
    plan.blockers.push_back({AlreadyInPack{project}});
    return plan;
  }
  std::set<std::string> present = input.pack_projects;
  for (const auto& mod : input.installed) present.insert(mod.project);

  struct Queued {
    std::string project;
    std::optional<std::string> parent;
    std::size_t depth = 0;
  };
  std::set<std::string> seen = present;
  std::deque<Queued> queue{{project, std::nullopt, 0}};
  while (!queue.empty()) {
    Queued item = std::move(queue.front());
    queue.pop_front();
    if (item.depth > kMaxDependencyDepth || !seen.insert(item.project).second) continue;
    const ProjectVersion* candidate = candidate_version(input, item.project);
    if (candidate == nullptr) {
      if (input.unavailable.contains(item.project)) plan.blockers.push_back({Unavailable{item.project}});
      else if (!item.parent) plan.blockers.push_back({NoCompatibleVersion{item.project}});
      else plan.blockers.push_back({MissingDependency{*item.parent, item.project}});
      continue;
    }
    std::vector<std::string> required_by;
    if (item.parent) required_by.push_back(*item.parent);
    plan.additions.push_back(PlannedMod{item.project, candidate->id, std::move(required_by), !item.parent});
    for (const auto& dependency : candidate->dependencies) {
      if (dependency.dependency_type == kIncompatible && dependency.project_id && present.contains(*dependency.project_id)) {
        plan.conflicts.push_back(InstallConflict{item.project, *dependency.project_id});
      }
    }
    for (const auto& dependency : candidate->dependencies) {
      if (dependency.dependency_type != kRequired) continue;
      if (dependency.project_id) {
        if (installed_has(input.installed, *dependency.project_id)) {
          plan.links.push_back(RequirerLink{*dependency.project_id, item.project});
        } else {
          queue.push_back(Queued{*dependency.project_id, item.project, item.depth + 1});
        }
      } else if (dependency.version_id) {
        plan.blockers.push_back({MissingDependency{item.project, *dependency.version_id}});
      }
    }
  }
  for (const auto& mod : input.installed) {
    const ProjectVersion* candidate = candidate_version(input, mod.project);
    if (candidate == nullptr) continue;
    for (const auto& dependency : candidate->dependencies) {
      if (dependency.dependency_type != kIncompatible || !dependency.project_id) continue;
      const bool added = std::any_of(plan.additions.begin(), plan.additions.end(),
                                     [&](const PlannedMod& a) { return a.project == *dependency.project_id; });
      if (added) plan.conflicts.push_back(InstallConflict{*dependency.project_id, mod.project});
    }
  }
  return plan;
}

std::vector<std::string> removal_set(const std::string& project, const std::vector<PlayerMod>& installed) {
  std::vector<std::string> result{project};
  std::set<std::string> leaving{project};
  for (;;) {
    std::vector<std::string> found;
    for (const auto& mod : installed) {
      if (mod.is_explicit || leaving.contains(mod.project) || mod.required_by.empty()) continue;
      const bool orphaned = std::all_of(mod.required_by.begin(), mod.required_by.end(), [&](const std::string& r) {
        return leaving.contains(r) || !installed_has(installed, r);
      });
      if (orphaned) found.push_back(mod.project);
    }
    if (found.empty()) return result;
    for (auto& p : found) {
      leaving.insert(p);
      result.push_back(std::move(p));
    }
  }
}

}  // namespace tess::mods

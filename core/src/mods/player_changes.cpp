/*
 * Carries out the player's changes to a mode's mods.json. Installing reads the file, resolves
 * candidates and plans without the file lock, then takes the lock and re-reads, writing only if
 * nothing changed since the first read and looping otherwise. write_plan either turns an installed
 * dependency into the player's choice or applies the plan's links and additions through
 * apply_plan. Updating and pinning ask Modrinth for the project's versions first and pass the
 * chosen id to set_player_mod_version. Removing holds the lock across the whole read, removal and
 * save.
 */
#include "mods/player_changes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "launcher/launcher.hpp"
#include "mods/mods_files.hpp"

namespace tess::mods {

namespace {

// Linear search by project id; nullptr when Modrinth returned nothing for that project.
const ProjectMeta* meta_of(const std::vector<ProjectMeta>& metas, const std::string& project) {
  auto found = std::find_if(metas.begin(), metas.end(), [&](const ProjectMeta& m) { return m.id == project; });
  return found == metas.end() ? nullptr : &*found;
}

PlayerMod new_player_mod(const PlannedMod& addition, const ProjectMeta* meta) {
  // Without metadata the slug is the project id, name and description are empty, and
  // metadata_checked stays false; a new mod always starts enabled.
  PlayerMod mod{addition.project, addition.project, "", "", std::nullopt, addition.version_id, true,
                addition.is_explicit, addition.required_by, false};
  if (meta != nullptr) {
    mod.slug = meta->slug;
    mod.name = meta->title;
    mod.description = meta->description;
    mod.icon_url = meta->icon_url;
    mod.metadata_checked = true;
  }
  return mod;
}

// The plan's additions (with what Modrinth says of them) and links written into the mods, which the caller
// then saves.
void apply_plan(const ModInstallPlan& plan, const std::vector<ProjectMeta>& metas,
                std::vector<PlayerMod>& mods) {
  // Links run before the additions are appended, so they only reach mods already in the list; a
  // new addition brings its own required_by from the plan.
  for (const auto& link : plan.links) {
    auto dependency = std::find_if(mods.begin(), mods.end(), [&](const PlayerMod& m) { return m.project == link.dependency; });
    if (dependency == mods.end()) continue;
    auto& by = dependency->required_by;
    // A requirer already listed is not added a second time.
    if (std::find(by.begin(), by.end(), link.requirer) == by.end()) by.push_back(link.requirer);
  }
  for (const auto& addition : plan.additions) mods.push_back(new_player_mod(addition, meta_of(metas, addition.project)));
}

// Writes the plan into `entries` (mods.json as it stands) and saves it.
Result<InstallOutcome> write_plan(const std::filesystem::path& data, std::string_view mode_id,
                                  const std::string& project, ModInstallPlan plan,
                                  const std::vector<ProjectMeta>& metas, std::vector<PlayerMod> entries) {
  // An empty plan is only accepted when the project is already present as a dependency-only mod;
  // otherwise it is an error and nothing is saved.
  if (plan.additions.empty()) {
    auto dependency_only = std::find_if(entries.begin(), entries.end(),
                                        [&](const PlayerMod& m) { return m.project == project && !m.is_explicit; });
    if (dependency_only == entries.end()) return fail(error::Mods{fmt::format("nothing to install for {}", project)});
    dependency_only->is_explicit = true;
    if (auto saved = save_player_mods(data, mode_id, entries); !saved) return fail(std::move(saved.error()));
    // The project itself goes into adds, so adds is not empty on this path either; there are no
    // blockers or conflicts here.
    return InstallOutcome{{project}, {}, {}};
  }
  apply_plan(plan, metas, entries);
  if (auto saved = save_player_mods(data, mode_id, entries); !saved) return fail(std::move(saved.error()));
  // Blockers and conflicts are passed back to the caller but did not stop the save above.
  InstallOutcome outcome{{}, std::move(plan.blockers), std::move(plan.conflicts)};
  for (const auto& a : plan.additions) outcome.adds.push_back(a.project);
  return outcome;
}

}  // namespace

Result<InstallOutcome> install_player_mod(launcher::Launcher& launcher, const ModrinthClient& client,
                                          std::string_view mode_id, const std::string& project,
                                          std::string_view game_version) {
  const auto& data = launcher.data_dir();
  // The pack's project ids are read once, outside the retry loop.
  auto pack = pack_project_ids(data, mode_id);
  if (!pack) return fail(std::move(pack.error()));
  InstallPlanInput input{std::move(*pack), {}, {}, {}};
  // Modrinth is asked with no lock held, so a synchronisation of the mode never waits on it: the plan is
  // made on mods.json as it was read and written only if the file still holds that; when another change
  // came meanwhile, the plan is made again on the file as it is now (the projects already asked for are not
  // asked again).
  for (;;) {
    auto read = load_player_mods(data, mode_id);
    if (!read) return fail(std::move(read.error()));
    input.installed = read->mods;
    if (auto strict = resolve_install_candidates(client, game_version, {project}, input.pack_projects,
                                                 input.candidates, input.unavailable, false);
        !strict) {
      return fail(std::move(strict.error()));
    }
    std::vector<std::string> installed;
    for (const auto& m : input.installed) installed.push_back(m.project);
    // Only failures of single projects can come back from a lenient pass.
    (void)resolve_install_candidates(client, game_version, installed, input.pack_projects, input.candidates,
                                     input.unavailable, true);
    ModInstallPlan plan = plan_mod_install(project, input);
    std::vector<std::string> ids;
    for (const auto& a : plan.additions) ids.push_back(a.project);
    // Without metadata the mods are still added; the overview completes them later.
    const std::vector<ProjectMeta> metas = projects_by_ids(client, ids).value_or(std::vector<ProjectMeta>{});

    // The lock is taken only after every Modrinth call, and it is held through the re-read and the
    // save inside write_plan.
    auto file_lock = launcher.mods_file_lock(mode_id);
    std::lock_guard guard(*file_lock);
    auto current = load_player_mods(data, mode_id);
    if (!current) return fail(std::move(current.error()));
    // PlayerMod's defaulted == compares every field, so any change at all, even metadata filled in
    // by another writer, forces a new plan.
    if (current->mods != read->mods) continue;
    // The list read under the lock is the one handed on, since it is the copy that is guaranteed
    // to be current.
    return write_plan(data, mode_id, project, std::move(plan), metas, std::move(current->mods));
  }
}

Status update_player_mod(launcher::Launcher& launcher, const ModrinthClient& client, std::string_view mode_id,
                         const std::string& project, std::string_view game_version) {
  // The first listed version is the one pinned.
  auto versions = project_versions(client, project, game_version, kFabricLoader);
  if (!versions) return fail(std::move(versions.error()));
  if (versions->empty()) return fail(error::Mods{fmt::format("{} has no version for {}", project, game_version)});
  return set_player_mod_version(launcher, mode_id, project, versions->front().id);
}

Status pin_player_mod_version(launcher::Launcher& launcher, const ModrinthClient& client, std::string_view mode_id,
                              const std::string& project, const std::string& version_id,
                              std::string_view game_version) {
  auto versions = project_versions(client, project, game_version, kFabricLoader);
  if (!versions) return fail(std::move(versions.error()));
  // Only versions listed for this game version and the Fabric loader count, so an id built for
  // another loader or game version is refused.
  const bool listed =
      std::any_of(versions->begin(), versions->end(), [&](const ProjectVersion& v) { return v.id == version_id; });
  if (!listed) {
    return fail(error::Mods{fmt::format("{} is not a version of {} for {}", version_id, project, game_version)});
  }
  return set_player_mod_version(launcher, mode_id, project, version_id);
}

Result<std::vector<std::string>> remove_player_mod(launcher::Launcher& launcher, std::string_view mode_id,
                                                   const std::string& project) {
  const auto& data = launcher.data_dir();
  auto file_lock = launcher.mods_file_lock(mode_id);
  // Held from the read to the save, so no install can write between them.
  std::lock_guard guard(*file_lock);
  auto mods = load_player_mods(data, mode_id);
  if (!mods) return fail(std::move(mods.error()));
  // Exactly this list is erased and returned to the caller.
  std::vector<std::string> removed = removal_set(project, mods->mods);
  std::erase_if(mods->mods, [&](const PlayerMod& m) {
    return std::find(removed.begin(), removed.end(), m.project) != removed.end();
  });
  if (auto saved = save_player_mods(data, mode_id, mods->mods); !saved) return fail(std::move(saved.error()));
  return removed;
}

}  // namespace tess::mods

/*
 * Builds what the mods panel shows from the mode's lock, mods.json, the pack's project ids and
 * Modrinth. mods_overview combines the lock's pack and file entries, a scan of the mods folder and
 * the player's mods. It writes only through mods_with_metadata, which marks entries checked so
 * later overviews skip them. search_mode_mods and player_mod_updates read mods.json without taking
 * its lock and never write.
 */
#include "mods/views.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "fs/data_dir.hpp"
#include "launcher/launcher.hpp"
#include "mods/mods_files.hpp"
#include "routines/walkers.hpp"

namespace tess::mods {

namespace {

// Lock paths of mod files start with this prefix, and the panel shows the names without it.
constexpr std::string_view kModsPrefix = "mods/";

std::set<std::string> player_projects(const PlayerMods& mods) {
  std::set<std::string> projects;
  for (const auto& mod : mods.mods) projects.insert(mod.project);
  return projects;
}

// Entries of the mods folder that the lock does not account for; downloads in progress (".part") are no one's.
std::vector<std::string> unmanaged_names(const path& mods_dir, const std::set<std::string, std::less<>>& known) {
  std::vector<std::string> names;
  routines::FolderWalker walker(mods_dir);
  while (auto entry = walker.next_entry()) {
    std::string name = entry->path().filename().native();
    // A folder entry is matched against the lock's paths by adding the prefix: foo.jar matches
    // mods/foo.jar.
    if (name.ends_with(".part") || known.contains(fmt::format("{}{}", kModsPrefix, name))) continue;
    names.push_back(std::move(name));
  }
  // Sorted, so the list comes out in byte order whatever order the walker returned.
  std::sort(names.begin(), names.end());
  return names;
}

// In file order.
std::vector<std::string> unchecked_projects(const std::vector<PlayerMod>& mods) {
  std::vector<std::string> unchecked;
  for (const auto& mod : mods) {
    if (!mod.metadata_checked) unchecked.push_back(mod.project);
  }
  return unchecked;
}

// Writes what Modrinth said of the `asked` projects into their entries not checked yet; true when an entry
// changed.
bool apply_metadata(const std::set<std::string>& asked, const std::vector<ProjectMeta>& metas,
                    std::vector<PlayerMod>& mods) {
  bool changed = false;
  for (auto& mod : mods) {
    // Only entries that were asked about and are still unchecked are touched, so an entry added
    // meanwhile, or one another overview already completed, stays as it is.
    if (mod.metadata_checked || !asked.contains(mod.project)) continue;
    changed = true;
    // Marked checked even when Modrinth returned nothing for the project, so it is not asked about
    // again.
    mod.metadata_checked = true;
    auto meta =
        std::find_if(metas.begin(), metas.end(), [&](const ProjectMeta& m) { return m.id == mod.project; });
    if (meta == metas.end()) continue;
    mod.slug = meta->slug;
    mod.name = meta->title;
    mod.description = meta->description;
    mod.icon_url = meta->icon_url;
  }
  return changed;
}

// mods.json with the metadata of its entries not checked yet, asked of Modrinth in one request (a failed
// one leaves them unchecked). Modrinth is asked with no lock held; its answer is then written into the file
// as it is by that time, under the mode's mods.json lock, so a change made meanwhile stays.
Result<std::vector<PlayerMod>> mods_with_metadata(launcher::Launcher& launcher, const ModrinthClient& client,
                                                  std::string_view mode_id) {
  const path& data = launcher.data_dir();
  auto loaded = load_player_mods(data, mode_id);
  if (!loaded) return fail(std::move(loaded.error()));
  const std::vector<std::string> ids = unchecked_projects(loaded->mods);
  // Nothing to ask: the list is returned as loaded, without taking the lock or writing.
  if (ids.empty()) return std::move(loaded->mods);
  auto metas = projects_by_ids(client, ids);
  // A failed request is not an error; the entries stay unchecked and the next overview asks again.
  if (!metas) return std::move(loaded->mods);

  auto file_lock = launcher.mods_file_lock(mode_id);
  std::lock_guard guard(*file_lock);
  // Reloaded under the lock because mods.json may have changed while Modrinth was asked, and
  // saving the first copy would lose that change.
  auto current = load_player_mods(data, mode_id);
  if (!current) return fail(std::move(current.error()));
  // Saved only when an entry changed; if every asked project was removed meanwhile, nothing is
  // written.
  if (apply_metadata({ids.begin(), ids.end()}, *metas, current->mods)) {
    if (auto saved = save_player_mods(data, mode_id, current->mods); !saved)
      return fail(std::move(saved.error()));
  }
  return std::move(current->mods);
}

}  // namespace

std::string player_mod_display_name(const PlayerMod& mod) {
  if (!mod.name.empty()) return mod.name;
  // A slug equal to the project id says nothing more, so the id is shown instead.
  if (!mod.slug.empty() && mod.slug != mod.project) return mod.slug;
  return mod.project;
}

ProjectState project_state(const std::string& project, const std::set<std::string>& pack_projects,
                           const std::set<std::string>& player_projects) {
  if (pack_projects.contains(project)) return ProjectState::InPack;
  if (player_projects.contains(project)) return ProjectState::Installed;
  return ProjectState::Installable;
}

Result<ModsOverviewData> mods_overview(launcher::Launcher& launcher, const ModrinthClient& client,
                                       std::string_view mode_id) {
  const path& data = launcher.data_dir();
  auto lock_file = fs::mods_lock_file(data, mode_id);
  if (!lock_file) return fail(std::move(lock_file.error()));
  auto lock = load_mods_lock(*lock_file);
  if (!lock) return fail(std::move(lock.error()));

  ModsOverviewData overview;
  // With no lock, or a lock without a pack, overview.pack stays empty.
  if (*lock && (*lock)->pack) {
    auto name = pack_display_name(data, *(*lock)->pack);
    if (!name) return fail(std::move(name.error()));
    PackSummary pack{std::move(*name), (*lock)->pack->version_number, {}};
    for (const auto& file : (*lock)->files) {
      // Only pack files under mods/ are listed; the pack's files elsewhere in the instance are
      // left out.
      if (file.origin == FileOrigin::Pack && file.path.starts_with(kModsPrefix)) {
        pack.files.push_back(file.path.substr(kModsPrefix.size()));
      }
    }
    overview.pack = std::move(pack);
  }
  auto pack_projects = pack_project_ids(data, mode_id);
  if (!pack_projects) return fail(std::move(pack_projects.error()));

  std::set<std::string> stale;
  std::set<std::string, std::less<>> known_paths;
  if (*lock) {
    for (const auto& file : (*lock)->files) {
      // A project counts as stale when one of its lock files is marked stale or the lock lists it
      // as unresolved.
      if (file.stale && file.project) stale.insert(*file.project);
      // Every lock path, stale or not, counts as known, so its file is never reported as manual.
      known_paths.insert(file.path);
    }
    stale.insert((*lock)->unresolved.begin(), (*lock)->unresolved.end());
    overview.loader = (*lock)->loader.version;
  }
  // When the mods folder path cannot be built, the manual list stays empty and the overview does
  // not fail.
  if (auto mods_dir = fs::instance_mods_dir(data, mode_id)) overview.manual = unmanaged_names(*mods_dir, known_paths);

  // This may rewrite mods.json, and installed follows the list it returns, with any newly filled
  // metadata.
  auto mods = mods_with_metadata(launcher, client, mode_id);
  if (!mods) return fail(std::move(mods.error()));
  for (auto& mod : *mods) {
    InstalledMod view{mod, player_mod_display_name(mod), stale.contains(mod.project),
                      pack_projects->contains(mod.project)};
    overview.installed.push_back(std::move(view));
  }
  overview.pending = mods_pending_exists(data, mode_id);
  return overview;
}

Result<SearchResults> search_mode_mods(launcher::Launcher& launcher, const ModrinthClient& client,
                                       std::string_view mode_id, const SearchQuery& query) {
  // The search runs first, and its failure returns before any local file is read.
  auto page = search_mods(client, query);
  if (!page) return fail(std::move(page.error()));
  auto pack_projects = pack_project_ids(launcher.data_dir(), mode_id);
  if (!pack_projects) return fail(std::move(pack_projects.error()));
  auto mods = load_player_mods(launcher.data_dir(), mode_id);
  if (!mods) return fail(std::move(mods.error()));
  const auto players = player_projects(*mods);
  SearchResults results{std::move(*page), {}};
  for (const auto& hit : results.page.hits) results.states.push_back(project_state(hit.project_id, *pack_projects, players));
  return results;
}

Result<std::map<std::string, std::string>> player_mod_updates(launcher::Launcher& launcher,
                                                              const ModrinthClient& client, std::string_view mode_id,
                                                              std::string_view game_version) {
  auto mods = load_player_mods(launcher.data_dir(), mode_id);
  if (!mods) return fail(std::move(mods.error()));
  std::map<std::string, std::string> updates;
  for (const auto& mod : mods->mods) {
    // One request per mod, in mods.json order, and the first version of each reply is taken as the
    // newest.
    auto versions = project_versions(client, mod.project, game_version, kFabricLoader);
    // A failed request, an empty reply or a mod already on that version adds nothing: a mod pinned
    // to v1 whose reply starts with v2 gives project -> v2.
    if (!versions || versions->empty() || versions->front().id == mod.version) continue;
    updates[mod.project] = versions->front().id;
  }
  return updates;
}

}  // namespace tess::mods

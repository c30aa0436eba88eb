/*
 * Builds the import view for a mode. Every import folder's jars are hashed, and the distinct
 * hashes are looked up on Modrinth for the mode's Minecraft version. The matched projects'
 * metadata is fetched in one request, and the pack's and player's projects are loaded to tell each
 * mod's state. Any failure, cancellation included, ends the whole answer with that error. Each
 * project is offered at most once across all folders.
 */
#include "shell/mods_import_commands.hpp"

#include <map>
#include <set>

#include "imports/text.hpp"
#include "mods/import_sources.hpp"
#include "mods/mods_files.hpp"
#include "mods/views.hpp"
#include "system/known_folders.hpp"

namespace tess::shell {

namespace {

struct HashedSource {
  mods::ModImportFolder folder;
  std::vector<mods::ModJar> jars;
};

// Listing and hashing read every jar: file work, done on the command's own thread of the blocking pool. A
// read the page gave up ends after the jar under way, in whichever source.
Result<std::vector<HashedSource>> hashed_sources(const launcher::Launcher& launcher,
                                                 const std::string& mode_id, const rt::CancelToken& cancel) {
  // Sources keep the order list_mod_import_sources gives, and that order decides which folder a
  // project shared by several folders is shown under.
  std::vector<HashedSource> sources;
  for (mods::ModImportFolder& folder :
       mods::list_mod_import_sources(system::known_folders(), launcher.data_dir(), mode_id)) {
    Result<std::vector<mods::ModJar>> jars = mods::hashed_mod_jars(folder.folder, cancel);
    // One unreadable folder or a cancel fails the whole listing; jars hashed so far are dropped.
    if (!jars) return fail(std::move(jars.error()));
    sources.push_back({std::move(folder), std::move(*jars)});
  }
  return sources;
}

// Project metadata by id, with fallbacks for projects the metadata request did not return.
struct Summaries {
  std::map<std::string, mods::ProjectMeta, std::less<>> by_project;

  const mods::ProjectMeta* find(const std::string& project) const {
    const auto found = by_project.find(project);
    return found == by_project.end() ? nullptr : &found->second;
  }
  std::string title(const std::string& project) const {
    const mods::ProjectMeta* meta = find(project);
    // With no metadata or an empty title, the project id stands as the title.
    return meta != nullptr && !meta->title.empty() ? meta->title : project;
  }
  std::optional<std::string> icon_url(const std::string& project) const {
    const mods::ProjectMeta* meta = find(project);
    return meta != nullptr ? meta->icon_url : std::nullopt;
  }
};

}  // namespace

std::expected<std::vector<ModImportSource>, CommandError> mods_import_sources(App& app,
                                                                              const std::string& mode_id,
                                                                              const rt::CancelToken& cancel) {
  launcher::Launcher& launcher = *app.state.launcher;
  auto mode = find_mode_for_mods(launcher, mode_id);
  if (!mode) return std::unexpected(mode.error());

  Result<std::vector<HashedSource>> hashed = hashed_sources(launcher, mode_id, cancel);
  if (!hashed) return std::unexpected(command_error_from_core(hashed.error()));
  const std::vector<HashedSource>& sources = *hashed;

  // A set, so a jar copied into several folders is looked up only once; its sorted order becomes
  // the request's order.
  std::set<std::string> unique_hashes;
  for (const HashedSource& source : sources) {
    for (const mods::ModJar& jar : source.jars) unique_hashes.insert(jar.sha1);
  }
  const std::vector<std::string> hashes(unique_hashes.begin(), unique_hashes.end());
  const mods::ModrinthClient client = mods::modrinth_read_client(launcher, cancel);
  Result<mods::HashLookups> found = mods::lookup_files_by_hash(client, hashes, mode->minecraft);
  if (!found) return std::unexpected(command_error_from_core(found.error()));

  std::set<std::string> project_ids;
  // Both compatible and merely known versions need titles and icons, so both feed the metadata
  // request.
  for (const auto* map : {&found->compatible, &found->known}) {
    for (const auto& [hash, version] : *map) project_ids.insert(version.project_id);
  }
  const std::vector<std::string> ids(project_ids.begin(), project_ids.end());
  Result<std::vector<mods::ProjectMeta>> metas = mods::projects_by_ids(client, ids);
  if (!metas) return std::unexpected(command_error_from_core(metas.error()));
  Summaries summaries;
  // On a duplicate id, emplace keeps the first entry.
  for (mods::ProjectMeta& meta : *metas) summaries.by_project.emplace(meta.id, std::move(meta));

  Result<std::set<std::string>> pack = mods::pack_project_ids(launcher.data_dir(), mode_id);
  if (!pack) return std::unexpected(command_error_from_core(pack.error()));
  Result<mods::PlayerMods> player_mods = mods::load_player_mods(launcher.data_dir(), mode_id);
  if (!player_mods) return std::unexpected(command_error_from_core(player_mods.error()));
  std::set<std::string> player;
  for (const mods::PlayerMod& mod : player_mods->mods) player.insert(mod.project);

  // Shared across sources, so a project already offered from an earlier folder or jar is skipped
  // without being counted. Example: folders A and B both hold the same mod's jar, and B also holds
  // an unknown jar; A lists the mod, while B shows only skipped = 1.
  std::set<std::string> offered;
  std::vector<ModImportSource> answer;
  for (const HashedSource& source : sources) {
    ModImportSource view{source.folder.launcher, source.folder.instance, imports::utf8_lossy(source.folder.folder.native()), {}, {}, 0};
    for (const mods::ModJar& jar : source.jars) {
      // A hash in the compatible map wins over the known map.
      if (const auto compatible = found->compatible.find(jar.sha1); compatible != found->compatible.end()) {
        const mods::ProjectVersion& version = compatible->second;
        if (!offered.insert(version.project_id).second) continue;
        const mods::ProjectMeta* meta = summaries.find(version.project_id);
        view.mods.push_back({version.project_id, meta != nullptr ? meta->slug : std::string(),
                             summaries.title(version.project_id), summaries.icon_url(version.project_id), jar.file_name,
                             version.version_number, mods::project_state(version.project_id, *pack, player)});
      } else if (const auto known = found->known.find(jar.sha1); known != found->known.end()) {
        const mods::ProjectVersion& version = known->second;
        if (!offered.insert(version.project_id).second) continue;
        view.incompatible.push_back({version.project_id, summaries.title(version.project_id),
                                     summaries.icon_url(version.project_id), jar.file_name, version.version_number});
      } else {
        // Only jars that Modrinth did not recognise are counted.
        ++view.skipped;
      }
    }
    // A folder with nothing to show, for example an empty one or one holding only repeats of
    // earlier projects, is left out of the answer.
    if (!view.mods.empty() || !view.incompatible.empty() || view.skipped > 0) answer.push_back(std::move(view));
  }
  return answer;
}

}  // namespace tess::shell

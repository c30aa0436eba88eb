/*
 * Brings a mode's mods folder in line with its pack, its studio mod and the player's mods.
 * sync_mods reads the previous lock and fetches the pack, replaying the cached archive when the
 * fetch fails, then prepares the Fabric profile for the loader the pack pins. It builds the wanted
 * LockFile list in this order: pack files, the studio file, then player files, and hands it with
 * the previous lock to reconcile_mod_files. Player mods are resolved concurrently on a small
 * thread pool, and a mod that cannot be resolved falls back to its file from the previous lock
 * when one exists. The pending mark count is taken before anything is read, and the mark is
 * cleared only after reconciliation succeeds.
 */
#include "mods/sync.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <vector>

#include "fs/data_dir.hpp"
#include "launcher/launcher.hpp"
#include "log/log.hpp"
#include "mods/fabric_profile.hpp"
#include "mods/mods_files.hpp"
#include "mods/modpack.hpp"
#include "mods/sync_apply.hpp"
#include "mods/version_choice.hpp"
#include "rt/pool.hpp"

namespace tess::mods {

namespace {

constexpr std::string_view kTarget = "tess_core::mods";

// Player mods are resolved together; the Modrinth limiter lets four requests out at a time anyway.
constexpr std::size_t kResolversAtOnce = 4;

// Network failures, HTTP status errors and Unreachable all count as unreachable; this picks the
// replay warning and lets a player mod fall back to its locked file.
bool modrinth_unreachable(const CoreError& e) {
  return e.is<error::Network>() || e.is<error::HttpStatus>() || e.is<error::Unreachable>();
}

// Why the cached pack is replayed: Modrinth could not be reached, or it answered with a release that was
// refused (unsafe, too large, not what it claims to be), or something else failed on the way.
std::string_view replay_warning(const CoreError& e) {
  if (modrinth_unreachable(e)) return "Modrinth unreachable, replaying the cached pack";
  if (e.is<error::Mods>() || e.is<error::InvalidData>() || e.is<error::Integrity>()) {
    return "modpack release refused, replaying the cached pack";
  }
  return "modpack step failed, replaying the cached pack";
}

// The previous pack, when the lock was made for this game version and its archive is still cached.
std::optional<FetchedPack> cached_pack(const std::filesystem::path& data, const std::optional<ModsLock>& previous,
                                       std::string_view game_version) {
  // For example, a lock made for another game version, or one without a pack, gives nothing, and
  // modpack_or_replay then returns the fetch error unchanged.
  if (!previous || previous->minecraft != game_version || !previous->pack) return std::nullopt;
  auto archive = cached_pack_path(data, previous->pack->mrpack_sha1);
  std::error_code ec;
  // The error_code overload keeps a filesystem error from throwing; such an error just counts as
  // no archive.
  if (!archive || !std::filesystem::is_regular_file(*archive, ec)) return std::nullopt;
  // The index is left empty here; modpack_or_replay fills it from the archive.
  return FetchedPack{PackIndex{}, *previous->pack, std::move(*archive)};
}

Result<FetchedPack> modpack_or_replay(const ModrinthClient& client, const std::filesystem::path& data,
                                      const std::optional<ModsLock>& previous, std::string_view game_version) {
  auto fetched = fetch_modpack(client, data, game_version);
  // A successful fetch is always used; the cache is only looked at after a failure of any kind.
  if (fetched) return fetched;
  std::optional<FetchedPack> replay = cached_pack(data, previous, game_version);
  if (!replay) return fetched;
  log::warn(kTarget, std::string(replay_warning(fetched.error())), {{"error", core_error_display(fetched.error())}});
  auto index = read_pack_index(replay->archive);
  // A replay whose archive cannot be read fails with that read error, not the fetch error.
  if (!index) return fail(index.error());
  replay->index = std::move(*index);
  return std::move(*replay);
}

// The pack's client files as lock entries, and the projects they ship.
Status add_pack_files(const PackIndex& index, std::vector<LockFile>& wanted, std::set<std::string>& pack_projects) {
  for (const PackFile& file : client_pack_files(index)) {
    // Every path is checked as it is added, and one bad path fails the whole sync.
    if (auto ok = managed_relative_path(file.path); !ok) return fail(ok.error());
    if (file.downloads.empty()) return fail(error::Mods{fmt::format("{} has no download url", file.path)});
    // Only the first download address is used and recorded.
    const std::string& url = file.downloads.front();
    std::optional<std::string> project = project_id_from_url(url);
    // An entry whose url yields no project id is still placed, but it cannot shadow a player mod.
    if (project) pack_projects.insert(*project);
    wanted.push_back(
        LockFile{file.path, file.hashes.sha1, file.file_size.value_or(0), url, FileOrigin::Pack, project, {}, false});
  }
  return {};
}

// Appends each player mod's entry (or its replayed last file) in mods.json order; collects the mods for
// which no file can be placed.
Status add_player_files(launcher::Launcher& launcher, const net::NetContext& net, const std::filesystem::path& instance,
                        std::string_view mode_id, std::string_view game_version,
                        const std::optional<ModsLock>& previous, const std::set<std::string>& pack_projects,
                        std::vector<LockFile>& wanted, std::vector<std::string>& unresolved) {
  auto mods_file = fs::player_mods_file(launcher.data_dir(), mode_id);
  if (!mods_file) return fail(mods_file.error());
  auto player = load_player_mods_file(*mods_file);
  if (!player) return fail(player.error());

  std::vector<const PlayerMod*> own;
  for (const PlayerMod& mod : player->mods) {
    // The pack's copy wins: the player's entry is only skipped here and stays in mods.json.
    if (pack_projects.contains(mod.project)) {
      log::info(kTarget, "player mod is now shipped by the pack", {{"project", mod.project}});
    } else {
      own.push_back(&mod);
    }
  }
  if (own.empty()) return {};

  const ModrinthClient client = modrinth_client(launcher, net);
  using Resolution = Result<std::optional<LockFile>>;
  std::vector<rt::Task<Resolution>> tasks;
  {
    // At most kResolversAtOnce threads and never more than there are mods; for example, two own
    // mods give two threads.
    rt::ThreadPool resolvers(std::min(kResolversAtOnce, own.size()));
    for (const PlayerMod* mod : own) {
      tasks.push_back(resolvers.spawn([&client, mod, game_version] {
        return resolve_player_mod_file(client, *mod, game_version);
      }));
    }
  }  // every resolution has ended

  // tasks and own share indices, so results are taken in mods.json order however the tasks
  // finished.
  for (std::size_t i = 0; i < own.size(); ++i) {
    const PlayerMod& mod = *own[i];
    auto joined = tasks[i].join();
    // A task that ended without a value becomes a Mods error, which does not count as unreachable
    // and so fails the sync just below.
    Resolution result = joined ? std::move(*joined)
                               : Resolution(fail(error::Mods{fmt::format("mod resolution failed: {}", joined.error().message)}));
    if (result && *result) {
      wanted.push_back(std::move(**result));
      continue;
    }
    // Only unreachable-type failures are tolerated; any other failure ends the sync before
    // anything is reconciled.
    if (!result && !modrinth_unreachable(result.error())) return fail(result.error());
    std::optional<LockFile> kept =
        previous ? renamed_player_lock_file(*previous, mod, instance) : std::optional<LockFile>{};
    if (result) {  // the pinned version is gone
      if (!kept) {
        log::warn(kTarget, "pinned version is gone and nothing is installed", {{"project", mod.project}});
        unresolved.push_back(mod.project);
        continue;
      }
      log::warn(kTarget, "pinned version is gone, keeping the last file", {{"project", mod.project}});
      // A gone pinned version is always marked stale, even though its last file is kept.
      kept->stale = true;
    } else {
      // When Modrinth is unreachable and there is no previous file, the sync fails, unlike a gone
      // version, which only marks the mod unresolved.
      if (!kept) return fail(result.error());
      log::warn(kTarget, "Modrinth unreachable, replaying the lock",
                {{"project", mod.project}, {"error", core_error_display(result.error())}});
      // The replayed file is stale only when it was for another version than the one pinned now.
      kept->stale = kept->version != mod.version;
    }
    wanted.push_back(std::move(*kept));
  }
  return {};
}

}  // namespace

Result<std::optional<LockFile>> resolve_player_mod_file(const ModrinthClient& client, const PlayerMod& mod,
                                                        std::string_view game_version) {
  auto versions = project_versions(client, mod.project, game_version, kFabricLoader);
  if (!versions) return fail(versions.error());
  auto pinned = std::find_if(versions->begin(), versions->end(),
                             [&](const ProjectVersion& v) { return v.id == mod.version; });
  // An empty optional, not an error, means the pinned version is no longer listed;
  // add_player_files handles the two cases differently.
  if (pinned == versions->end()) return std::optional<LockFile>{};
  auto file = primary_file(*pinned);
  if (!file) return fail(file.error());
  // mod.enabled picks which suffix player_mod_file_path puts on the file name.
  auto path = player_mod_file_path(file->filename, mod.enabled ? kEnabledSuffix : kDisabledSuffix);
  if (!path) return fail(path.error());
  return LockFile{std::move(*path), file->hashes.sha1, file->size, file->url, FileOrigin::Player,
                  mod.project,      mod.version,       false};
}

Result<ModsSyncOutcome> sync_mods(launcher::Launcher& launcher, const net::NetContext& net, std::string_view mode_id,
                                  std::string_view game_version, const std::optional<modes::ClientMod>& client_mod,
                                  const install::ProgressSink& progress) {
  const std::filesystem::path& data = launcher.data_dir();
  // Before mods.json is read: a change written after this point stays pending whatever this run does.
  const std::uint64_t pending_seen = pending_marks_seen(launcher, mode_id);
  install::report_stage(progress, install::InstallStage::Mods);
  auto lock_file = fs::mods_lock_file(data, mode_id);
  if (!lock_file) return fail(lock_file.error());
  auto previous = load_mods_lock(*lock_file);
  if (!previous) return fail(previous.error());

  auto pack = modpack_or_replay(modrinth_client(launcher, net), data, *previous, game_version);
  if (!pack) return fail(pack.error());
  // The loader version comes from the index's dependencies, whether the pack was fetched or
  // replayed.
  std::optional<std::string> loader = pack_dependency(pack->index, kFabricLoaderDependency);
  if (!loader) return fail(error::Mods{"the pack pins no Fabric loader"});

  install::report_stage(progress, install::InstallStage::Loader);
  if (Status ok = prepare_fabric_profile(launcher, net, game_version, *loader, progress); !ok) {
    return fail(ok.error());
  }
  // The stage returns to Mods after the loader step, for the file work that follows.
  install::report_stage(progress, install::InstallStage::Mods);

  std::vector<LockFile> wanted;
  std::set<std::string> pack_projects;
  if (Status ok = add_pack_files(pack->index, wanted, pack_projects); !ok) return fail(ok.error());
  if (client_mod) {
    auto studio = studio_lock_file(*client_mod);
    if (!studio) return fail(studio.error());
    wanted.push_back(std::move(*studio));
  }
  auto instance = fs::instance_dir(data, mode_id);
  if (!instance) return fail(instance.error());
  std::vector<std::string> unresolved;
  // pack_projects must be complete before this call, because player mods the pack ships are
  // dropped inside it.
  if (Status ok = add_player_files(launcher, net, *instance, mode_id, game_version, *previous, pack_projects, wanted,
                                   unresolved);
      !ok) {
    return fail(ok.error());
  }

  const Reconciliation run{data,          std::string(mode_id),     std::move(wanted),
                           std::move(unresolved), *previous,        pack->pack,
                           pack->archive, std::string(game_version), *loader};
  if (Status ok = reconcile_mod_files(net, run, progress); !ok) return fail(ok.error());
  // Reached only when reconciliation succeeded, so any failure before this point leaves the mark
  // pending for the next sync.
  if (Status ok = clear_mods_pending(launcher, mode_id, pending_seen); !ok) return fail(ok.error());
  return ModsSyncOutcome{*loader, pack->index.name, pack->pack};
}

}  // namespace tess::mods

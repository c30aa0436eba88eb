/*
 * Carries out the final part of a mods synchronisation inside one instance folder.
 * confined_previous drops previous lock entries that managed_file refuses. hash_managed_files then
 * indexes every wanted or previous path that holds a regular file. plan_mod_files turns the two
 * lists and that index into renames, deletions and downloads, which reconcile_mod_files applies,
 * followed by the pack overrides and the lock. Each helper returns its first failure, and
 * reconcile_mod_files returns it at once, so nothing after a failed step runs.
 */
#include "mods/sync_apply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "fs/data_dir.hpp"
#include "log/log.hpp"
#include "mods/mods_files.hpp"
#include "mods/modpack.hpp"
#include "mods/sync_plan.hpp"
#include "net/download.hpp"
#include "net/hash.hpp"

namespace tess::mods {

namespace {

constexpr std::string_view kTarget = "tess_core::mods";

using std::filesystem::path;

// The previous lock's entries whose paths the synchronisation may manage; the others are warned about and
// left alone.
std::vector<LockFile> confined_previous(const path& instance, const std::optional<ModsLock>& previous) {
  std::vector<LockFile> out;
  if (!previous) return out;
  for (const LockFile& file : previous->files) {
    // managed_file both resolves the relative path inside the instance and rejects paths it may
    // not manage; a rejected entry is kept out of hashing, renames and deletions.
    if (auto ok = managed_file(instance, file.path); !ok) {
      log::warn(kTarget, "mods lock names a path the synchronisation may not manage, ignoring it",
                {{"path", file.path}, {"error", core_error_display(ok.error())}});
      continue;
    }
    out.push_back(file);
  }
  return out;
}

Result<HashIndex> hash_managed_files(const path& instance, const std::vector<LockFile>& wanted,
                                     const std::vector<LockFile>& previous) {
  // The set merges paths named by both lists, so mods/a.jar, wanted and previously locked, is
  // hashed once.
  std::set<std::string> paths;
  for (const LockFile& f : wanted) paths.insert(f.path);
  for (const LockFile& f : previous) paths.insert(f.path);
  HashIndex index;
  for (const std::string& relative : paths) {
    auto file = managed_file(instance, relative);
    // Unlike a rejected previous entry, a wanted path that managed_file refuses fails the whole
    // run.
    if (!file) return fail(file.error());
    std::error_code ec;
    // A missing path, a folder, or a failed check gets no index entry, so the plan treats that
    // path as empty.
    if (!std::filesystem::is_regular_file(*file, ec)) continue;
    auto sha1 = net::hash_file(*file);
    if (!sha1) return fail(sha1.error());
    index.emplace(relative, std::move(*sha1));
  }
  return index;
}

Status move_file(const path& instance, const std::string& from, const std::string& to) {
  auto source = managed_file(instance, from);
  if (!source) return fail(source.error());
  auto target = managed_file(instance, to);
  if (!target) return fail(target.error());
  std::error_code ec;
  // The target's folder may not exist yet when a file moves into a subfolder.
  std::filesystem::create_directories(target->parent_path(), ec);
  if (ec) return fail(io_error(target->parent_path(), ec));
  std::filesystem::rename(*source, *target, ec);
  if (ec) return fail(io_error(*source, ec));
  return {};
}

Status delete_file(const path& instance, const std::string& relative) {
  auto file = managed_file(instance, relative);
  if (!file) return fail(file.error());
  std::error_code ec;
  std::filesystem::remove(*file, ec);
  // A file that is already gone counts as deleted, so a rerun after a partial deletion goes on.
  if (ec && ec != std::errc::no_such_file_or_directory) return fail(io_error(*file, ec));
  return {};
}

Result<std::vector<net::DownloadItem>> download_items(const path& instance, const std::vector<LockFile>& wanted,
                                                      const std::vector<std::string>& downloads) {
  std::vector<net::DownloadItem> items;
  for (const std::string& relative : downloads) {
    // Where the wanted list names a path twice, the later entry stands.
    auto entry = std::find_if(wanted.rbegin(), wanted.rend(), [&](const LockFile& f) { return f.path == relative; });
    // Without a URL the missing file cannot be fetched, and the run stops before any download
    // starts.
    if (!entry->url) {
      return fail(error::Mods{fmt::format("{} is missing and its source is not known; repair the instance", relative)});
    }
    auto file = managed_file(instance, relative);
    if (!file) return fail(file.error());
    // A size of zero is passed as no size at all.
    items.push_back(net::DownloadItem{*entry->url, std::move(*file), entry->sha1,
                                      entry->size == 0 ? std::nullopt : std::optional(entry->size)});
  }
  return items;
}

}  // namespace

Status reconcile_mod_files(const net::NetContext& net, const Reconciliation& run,
                           const install::ProgressSink& progress) {
  auto instance = fs::instance_dir(run.data_dir, run.mode_id);
  if (!instance) return fail(instance.error());
  const std::vector<LockFile> previous = confined_previous(*instance, run.previous);

  // Hashing comes before any change, so the plan sees the disk as it was when the run began.
  auto hashes = hash_managed_files(*instance, run.wanted, previous);
  if (!hashes) return fail(hashes.error());
  const ModFilePlan plan = plan_mod_files(run.wanted, previous, *hashes, kCaseInsensitiveFileNames);

  // Renames run first, so content already on disk is reused under its new path instead of being
  // downloaded.
  for (const auto& [from, to] : plan.renames) {
    if (Status ok = move_file(*instance, from, to); !ok) return ok;
  }
  for (const std::string& relative : plan.deletions) {
    if (Status ok = delete_file(*instance, relative); !ok) return ok;
  }
  auto items = download_items(*instance, run.wanted, plan.downloads);
  if (!items) return fail(items.error());
  if (Status ok = net::download_all(net, *items, install::files_progress(progress)); !ok) return ok;

  // With no previous pack, or a different version_id, the overrides are extracted; the same pack
  // version leaves the override files on disk untouched.
  const bool same_pack = run.previous && run.previous->pack && run.previous->pack->version_id == run.pack.version_id;
  if (!same_pack) {
    if (auto extracted = extract_pack_overrides(run.archive, *instance); !extracted) return fail(extracted.error());
  }

  auto lock_file = fs::mods_lock_file(run.data_dir, run.mode_id);
  if (!lock_file) return fail(lock_file.error());
  // The wanted list becomes the lock's files, so the next run plans against what this run placed;
  // unresolved player mods are carried into the lock.
  const ModsLock lock{1, run.game_version, LockLoader{"fabric", run.loader_version}, run.pack, run.wanted,
                      run.unresolved};
  return save_mods_lock(*lock_file, lock);
}

}  // namespace tess::mods

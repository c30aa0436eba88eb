/*
 * Reads and writes an instance's mods.json, mods.lock.json and mods.pending marker, and builds the
 * relative paths and lock entries for mod files. JSON files are read through load_if_exists, which
 * turns a missing file into an empty optional, and are written whole as pretty JSON through
 * write_atomic. Changes to mods.json and to the marker take the lock that Launcher::mods_file_lock
 * returns for the mode, and the marker is paired with a per-mode counter in
 * Launcher::pending_marks: each mark increments it, and clearing compares it with a value noted
 * earlier. Path helpers reject separators and run safe_relative_path before a path is used.
 */
#include "mods/mods_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/safe_path.hpp"
#include "fs/write_atomic.hpp"
#include "json/json.hpp"
#include "launcher/launcher.hpp"
#include "modes/game_mode.hpp"
#include "mods/modpack.hpp"

namespace tess::mods {

namespace {

// Three outcomes: a read or parse failure, an empty optional for a missing file, or the parsed
// record.
template <class T> Result<std::optional<T>> load_if_exists(const path& file) {
  auto bytes = fs::read_file_if_exists(file);
  if (!bytes) return fail(std::move(bytes.error()));
  // The outer optional holds the read result; an empty inner one means the file does not exist.
  if (!*bytes) return std::optional<T>{};
  auto record = json::parse<T>(**bytes);
  if (!record) return fail(std::move(record.error()));
  return std::optional<T>(std::move(*record));
}

// Changes the first entry of the project in mods.json, holding the mode's mods.json lock from read to write.
template <class Change>
Status change_player_mod(launcher::Launcher& launcher, std::string_view mode_id, std::string_view project,
                         Change change) {
  auto file = fs::player_mods_file(launcher.data_dir(), mode_id);
  if (!file) return fail(std::move(file.error()));
  // The lock is taken before the read so that two changes cannot both read the same mods.json and
  // have the second write drop the first change.
  auto lock = launcher.mods_file_lock(mode_id);
  std::lock_guard guard(*lock);
  auto mods = load_player_mods_file(*file);
  if (!mods) return fail(std::move(mods.error()));
  // Only the first entry with that project is changed; any later duplicates are written back
  // untouched.
  auto entry = std::find_if(mods->mods.begin(), mods->mods.end(),
                            [&](const PlayerMod& m) { return m.project == project; });
  if (entry == mods->mods.end()) return fail(error::Mods{fmt::format("{} is not installed", project)});
  change(*entry);
  // The write happens while the guard is still held, closing the read-to-write window.
  return save_player_mods(launcher.data_dir(), mode_id, mods->mods);
}

// Removes the suffix repeatedly: "a.jar.jar" with ".jar" gives "a".
std::string_view strip_suffixes(std::string_view name, std::string_view suffix) {
  while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return name;
}

}  // namespace

Result<PlayerMods> load_player_mods_file(const path& file) {
  auto mods = load_if_exists<PlayerMods>(file);
  if (!mods) return fail(std::move(mods.error()));
  return mods->value_or(PlayerMods{});
}

Result<PlayerMods> load_player_mods(const path& data_dir, std::string_view mode_id) {
  auto file = fs::player_mods_file(data_dir, mode_id);
  if (!file) return fail(std::move(file.error()));
  return load_player_mods_file(*file);
}

Status save_player_mods_file(const path& file, const PlayerMods& mods) {
  return fs::write_atomic(file, json::write_pretty(mods));
}

Status save_player_mods(const path& data_dir, std::string_view mode_id, const std::vector<PlayerMod>& mods) {
  auto file = fs::player_mods_file(data_dir, mode_id);
  if (!file) return fail(std::move(file.error()));
  // Every save writes schema 1, whatever schema the file was read with.
  return save_player_mods_file(*file, PlayerMods{1, mods});
}

Result<std::optional<ModsLock>> load_mods_lock(const path& file) { return load_if_exists<ModsLock>(file); }

Status save_mods_lock(const path& file, const ModsLock& lock) { return fs::write_atomic(file, json::write_pretty(lock)); }

Status mark_mods_pending(launcher::Launcher& launcher, std::string_view mode_id) {
  auto file = fs::mods_pending_file(launcher.data_dir(), mode_id);
  if (!file) return fail(std::move(file.error()));
  auto lock = launcher.mods_file_lock(mode_id);
  std::lock_guard guard(*lock);
  // Counted even when the write fails: an older marker then stands for this change too, and a
  // synchronisation that read mods.json before it must leave that one in place.
  launcher.pending_marks().increment(mode_id);
  // The marker's content is empty; mods_pending_exists checks only that it is a regular file.
  return fs::write_atomic(*file, "");
}

std::uint64_t pending_marks_seen(launcher::Launcher& launcher, std::string_view mode_id) {
  // Reads the counter without the file lock, to be noted before mods.json is read.
  return launcher.pending_marks().value(mode_id);
}

bool mods_pending_exists(const path& data_dir, std::string_view mode_id) {
  auto file = fs::mods_pending_file(data_dir, mode_id);
  std::error_code ec;
  // The error_code overload makes a failed status check read as false instead of throwing.
  return file && std::filesystem::is_regular_file(*file, ec);
}

Status clear_mods_pending(launcher::Launcher& launcher, std::string_view mode_id, std::uint64_t seen) {
  auto file = fs::mods_pending_file(launcher.data_dir(), mode_id);
  if (!file) return fail(std::move(file.error()));
  auto lock = launcher.mods_file_lock(mode_id);
  std::lock_guard guard(*lock);
  // A changed counter means a mark was made after `seen` was noted: seen 3 and a later mark making
  // it 4 leaves the marker in place.
  if (launcher.pending_marks().value(mode_id) != seen) return {};
  std::error_code ec;
  // Removing a file that does not exist sets no error, so a missing marker returns success.
  std::filesystem::remove(*file, ec);
  if (ec) return fail(io_error(*file, ec));
  return {};
}

Status set_player_mod_enabled(launcher::Launcher& launcher, std::string_view mode_id, std::string_view project,
                              bool enabled) {
  return change_player_mod(launcher, mode_id, project, [&](PlayerMod& m) { m.enabled = enabled; });
}

Status set_player_mod_version(launcher::Launcher& launcher, std::string_view mode_id, std::string_view project,
                              std::string_view version_id) {
  return change_player_mod(launcher, mode_id, project, [&](PlayerMod& m) { m.version = std::string(version_id); });
}

Result<std::set<std::string>> pack_project_ids(const path& data_dir, std::string_view mode_id) {
  auto file = fs::mods_lock_file(data_dir, mode_id);
  if (!file) return fail(std::move(file.error()));
  auto lock = load_mods_lock(*file);
  if (!lock) return fail(std::move(lock.error()));
  std::set<std::string> ids;
  // No lock file yields an empty set.
  if (!*lock) return ids;
  for (const auto& entry : (*lock)->files) {
    if (entry.origin == FileOrigin::Pack && entry.project) ids.insert(*entry.project);
  }
  // The pack index is read only when no pack entry names a project and the lock records a pack.
  if (!ids.empty() || !(*lock)->pack) return ids;
  auto index = read_cached_pack_index(data_dir, *(*lock)->pack);
  if (!index) return fail(std::move(index.error()));
  if (!*index) return ids;
  for (const auto& pack_file : (*index)->files) {
    // Only the first download address of each file is used to find its project.
    if (pack_file.downloads.empty()) continue;
    if (auto id = project_id_from_url(pack_file.downloads.front())) ids.insert(std::move(*id));
  }
  return ids;
}

Result<std::optional<PackIndex>> read_cached_pack_index(const path& data_dir, const LockPack& pack) {
  auto archive = cached_pack_path(data_dir, pack.mrpack_sha1);
  if (!archive) return fail(std::move(archive.error()));
  std::error_code ec;
  // An archive not in the cache, or one whose status cannot be read, gives none instead of an
  // error.
  if (!std::filesystem::is_regular_file(*archive, ec)) return std::optional<PackIndex>{};
  auto index = read_pack_index(*archive);
  if (!index) return fail(std::move(index.error()));
  return std::optional<PackIndex>(std::move(*index));
}

Result<std::string> pack_display_name(const path& data_dir, const LockPack& pack) {
  // A name stored in the lock wins and skips reading the archive.
  if (!pack.name.empty()) return pack.name;
  auto index = read_cached_pack_index(data_dir, pack);
  if (!index) return fail(std::move(index.error()));
  return *index ? (*index)->name : std::string();
}

Result<LockFile> studio_lock_file(const modes::ClientMod& client_mod) {
  auto name = modes::client_mod_file_name(client_mod);
  if (!name) return fail(error::Mods{fmt::format("{}: client mod url names no jar", client_mod.url)});
  std::string relative = "mods/" + *name;
  // The joined path is checked before any lock entry is built from it.
  if (auto checked = safe_relative_path(relative); !checked) return fail(std::move(checked.error()));
  // The studio entry names no project or version.
  return LockFile{std::move(relative), client_mod.sha1, client_mod.size, client_mod.url, FileOrigin::Studio,
                  std::nullopt, std::nullopt, false};
}

bool is_mod_file(std::string_view file_name) {
  // Both checks are needed because ".jar.disabled" does not end with ".jar"; the comparison is
  // case-sensitive.
  return file_name.ends_with(kEnabledSuffix) || file_name.ends_with(kDisabledSuffix);
}

// "x.jar.jar" becomes "x", while "x.jar.disabled" is left as it is.
std::string mod_file_stem(std::string_view file_name) { return std::string(strip_suffixes(file_name, ".jar")); }

Result<std::string> player_mod_file_path(std::string_view file_name, std::string_view suffix) {
  // Separators are rejected before the path is built, so the name cannot reach outside mods/.
  if (file_name.find_first_of("/\\") != std::string_view::npos) {
    return fail(error::Mods{fmt::format("unsafe mod filename: {}", file_name)});
  }
  // For example, "sodium.jar" with ".jar.disabled" gives "mods/sodium.jar.disabled".
  std::string relative = fmt::format("mods/{}{}", mod_file_stem(file_name), suffix);
  if (auto checked = safe_relative_path(relative); !checked) return fail(std::move(checked.error()));
  return relative;
}

std::optional<LockFile> renamed_player_lock_file(const ModsLock& previous, const PlayerMod& mod,
                                                 const path& instance_dir) {
  // Takes the first Player entry for the mod's project; entries of other origins are skipped.
  auto entry = std::find_if(previous.files.begin(), previous.files.end(), [&](const LockFile& f) {
    return f.origin == FileOrigin::Player && f.project && *f.project == mod.project;
  });
  if (entry == previous.files.end()) return std::nullopt;
  // The path comes from a file on disk: it must stay inside the instance like any path from metadata.
  auto relative = safe_relative_path(entry->path);
  if (!relative) return std::nullopt;
  auto file = fs::confined_join(instance_dir, *relative);
  if (!file) return std::nullopt;
  std::error_code ec;
  // The entry is kept when its file is still on disk or when it has an address to download it
  // again.
  if (!std::filesystem::is_regular_file(*file, ec) && !entry->url) return std::nullopt;
  // ".disabled" is stripped before ".jar", so "mods/x.jar.disabled" gives "mods/x", which keeps
  // the folder before the new suffix is added.
  std::string_view stem = strip_suffixes(strip_suffixes(entry->path, ".disabled"), ".jar");
  return LockFile{fmt::format("{}{}", stem, mod.enabled ? kEnabledSuffix : kDisabledSuffix),
                  entry->sha1,
                  entry->size,
                  entry->url,
                  FileOrigin::Player,
                  entry->project,
                  entry->version,
                  false};
}

}  // namespace tess::mods

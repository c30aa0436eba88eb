#pragma once
// The small files of an instance that describe its mods: mods.json (the player's mods, written only by the
// mods commands), mods.lock.json (what the last synchronisation put on disk, written only by it) and the
// mods.pending marker (changes wait for the next synchronisation); the names of player mod files; and the
// small reads other code makes of them. Blocking file work; no lock is taken except where said.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "modes/records.hpp"
#include "mods/pack_index.hpp"
#include "mods/records.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::mods {

using std::filesystem::path;

// A missing file reads as {schema 1, no mods}; `Io` for any other read failure, `InvalidData` with the
// reader's message (line and column included) when it does not parse. Nothing else is checked.
Result<PlayerMods> load_player_mods_file(const path& file);
Result<PlayerMods> load_player_mods(const path& data_dir, std::string_view mode_id);
// Pretty JSON through write_atomic.
Status save_player_mods_file(const path& file, const PlayerMods& mods);
// Writes {schema 1, mods}. The caller holds the mode's mods_file_lock from its read to this write.
Status save_player_mods(const path& data_dir, std::string_view mode_id, const std::vector<PlayerMod>& mods);

// None when the file is missing; otherwise as load_player_mods_file.
Result<std::optional<ModsLock>> load_mods_lock(const path& file);
Status save_mods_lock(const path& file, const ModsLock& lock);

// mods.pending says that mods.json holds a change no synchronisation has applied yet. Changes write it after
// mods.json; a synchronisation notes `pending_marks_seen` before it reads mods.json and at its end removes
// the marker only when nobody wrote it since, so a change it did not read stays pending. Writes and removals
// hold the mode's mods_file_lock, and each write is counted (Launcher::pending_marks).
Status mark_mods_pending(launcher::Launcher& launcher, std::string_view mode_id);
std::uint64_t pending_marks_seen(launcher::Launcher& launcher, std::string_view mode_id);
// Nothing to do when the marker was written after `seen` was noted; a missing marker is no error.
Status clear_mods_pending(launcher::Launcher& launcher, std::string_view mode_id, std::uint64_t seen);
// True when mods.pending is a regular file (an unsafe mode id counts as none).
bool mods_pending_exists(const path& data_dir, std::string_view mode_id);

// Read, change and write mods.json under the mode's mods_file_lock. The first entry of that project is
// changed and the whole file written even when the value was already so; no entry: `Mods` "{project} is not
// installed" and nothing written.
Status set_player_mod_enabled(launcher::Launcher& launcher, std::string_view mode_id, std::string_view project,
                              bool enabled);
Status set_player_mod_version(launcher::Launcher& launcher, std::string_view mode_id, std::string_view project,
                              std::string_view version_id);

// The Modrinth projects shipped by the network's modpack: those of the lock's pack entries, else (when none
// names a project) those named by the download addresses of the cached pack's index. No lock: empty.
Result<std::set<std::string>> pack_project_ids(const path& data_dir, std::string_view mode_id);

// The index of the lock's pack from the Modrinth cache; none when the archive is not cached.
Result<std::optional<PackIndex>> read_cached_pack_index(const path& data_dir, const LockPack& pack);
// The lock's pack name, else the cached index's, else "".
Result<std::string> pack_display_name(const path& data_dir, const LockPack& pack);

// The lock entry of the mode's own client mod: mods/<the jar named by the address>. `Mods` "{url}: client
// mod url names no jar" when the address names none.
Result<LockFile> studio_lock_file(const modes::ClientMod& client_mod);

inline constexpr std::string_view kEnabledSuffix = ".jar";
inline constexpr std::string_view kDisabledSuffix = ".jar.disabled";

// Whether a folder entry is a mod file: its name ends with ".jar" or ".jar.disabled" (case counts).
bool is_mod_file(std::string_view file_name);
// The name with every trailing ".jar" removed.
std::string mod_file_stem(std::string_view file_name);
// "mods/" + stem + suffix (".jar" or ".jar.disabled"); `Mods` "unsafe mod filename: {}" for a name holding
// "/" or "\", or the path check's failure.
Result<std::string> player_mod_file_path(std::string_view file_name, std::string_view suffix);

// The previous lock's file of a player mod, renamed for its enabled state, to keep it when a fresh resolution
// failed: none when the lock has no such entry, when its path is not confined to the instance, or when its
// file is gone and it has no address to fetch it again.
std::optional<LockFile> renamed_player_lock_file(const ModsLock& previous, const PlayerMod& mod,
                                                 const path& instance_dir);

}  // namespace tess::mods

/*
 * PlayerMods wraps the PlayerMod list that the player's changes edit. ModsLock gathers the game
 * version, the loader, the optional pack and one LockFile per file that synchronisation wants on
 * disk; both records carry a schema number that starts at 1. Every type has a defaulted
 * operator==, which install_player_mod uses to tell whether mods.json changed between its unlocked
 * read and its locked re-read. The Record and UnitEnum specialisations give each member's JSON key
 * and its Absent rule, so the two read functions need no code of their own.
 */
#pragma once
// An instance's mods files: mods.json (the player's mods, each pinned to a version) and mods.lock.json
// (what the last synchronisation put on disk, with each file's hash and origin).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace tess::mods {

// One entry of mods.json; new_player_mod creates it and copies in Modrinth's metadata when it has
// any.
struct PlayerMod {
  std::string project;
  std::string slug;
  std::string name;
  std::string description;
  std::optional<std::string> icon_url;
  // The pinned Modrinth version id; resolve_player_mod_file looks for a listed version with this
  // id and treats an absent one as gone.
  std::string version;
  // Selects the enabled or disabled suffix of the file path that resolve_player_mod_file builds.
  bool enabled = false;
  bool is_explicit = false;  // chosen by the player, not only pulled in as a dependency
  // Projects that need this one; apply_plan appends each requirer only once.
  std::vector<std::string> required_by;
  // True once the slug, title, description and icon came from Modrinth.
  bool metadata_checked = false;

  friend bool operator==(const PlayerMod&, const PlayerMod&) = default;
};

struct PlayerMods {
  std::uint32_t schema = 1;
  std::vector<PlayerMod> mods;

  friend bool operator==(const PlayerMods&, const PlayerMods&) = default;
};

// Where a placed file came from: add_pack_files writes Pack and resolve_player_mod_file writes
// Player; the UnitEnum below stores these as "pack", "player" and "studio".
enum class FileOrigin { Pack, Player, Studio };

struct LockLoader {
  std::string kind;
  std::string version;

  friend bool operator==(const LockLoader&, const LockLoader&) = default;
};

// The pack release behind the lock; cached_pack looks its archive up by mrpack_sha1 to replay the
// pack when fetching fails.
struct LockPack {
  std::string project;
  std::string version_id;
  std::string version_number;
  std::string mrpack_sha1;
  std::string name;

  friend bool operator==(const LockPack&, const LockPack&) = default;
};

struct LockFile {
  std::string path;  // relative to the instance folder, "/"-separated
  std::string sha1;
  // 0 when a pack entry gives no fileSize, since add_pack_files uses value_or(0).
  std::uint64_t size = 0;
  // For pack files, this is the first download address of the entry.
  std::optional<std::string> url;
  FileOrigin origin{};
  // add_pack_files sets project only when an id can be read from the url, and never sets version;
  // player files carry both.
  std::optional<std::string> project;
  std::optional<std::string> version;
  // Set on a kept previous file when the pinned version is gone, or when the replayed file was for
  // another version than the pinned one.
  bool stale = false;

  friend bool operator==(const LockFile&, const LockFile&) = default;
};

struct ModsLock {
  std::uint32_t schema = 1;
  // The game version the lock was made for; cached_pack replays the pack only when this equals the
  // current one.
  std::string minecraft;
  LockLoader loader;
  std::optional<LockPack> pack;
  std::vector<LockFile> files;
  // Player mod projects whose pinned version is gone and that had no previous file to keep.
  std::vector<std::string> unresolved;

  friend bool operator==(const ModsLock&, const ModsLock&) = default;
};

std::expected<PlayerMods, json::JsonError> read_player_mods_json(std::string_view bytes);
std::expected<ModsLock, json::JsonError> read_mods_lock_json(std::string_view bytes);

}  // namespace tess::mods

template <>
struct tess::json::Record<tess::mods::PlayerMod> {
  using T = tess::mods::PlayerMod;
  static constexpr std::string_view name = "PlayerMod";
  // Unlike the other keys, name, description, requiredBy and metadataChecked are Defaulted;
  // is_explicit is stored under "explicit".
  static constexpr auto fields =
      std::tuple{field("project", &T::project, Absent::Required),
                 field("slug", &T::slug, Absent::Required),
                 field("name", &T::name, Absent::Defaulted),
                 field("description", &T::description, Absent::Defaulted),
                 field("iconUrl", &T::icon_url, Absent::Optional),
                 field("version", &T::version, Absent::Required),
                 field("enabled", &T::enabled, Absent::Required),
                 field("explicit", &T::is_explicit, Absent::Required),
                 field("requiredBy", &T::required_by, Absent::Defaulted),
                 field("metadataChecked", &T::metadata_checked, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::mods::PlayerMods> {
  using T = tess::mods::PlayerMods;
  static constexpr std::string_view name = "PlayerMods";
  static constexpr auto fields =
      std::tuple{field("schema", &T::schema, Absent::Required), field("mods", &T::mods, Absent::Defaulted)};
};

template <>
struct tess::json::UnitEnum<tess::mods::FileOrigin> {
  static constexpr std::array variants{std::pair{tess::mods::FileOrigin::Pack, std::string_view{"pack"}},
                                       std::pair{tess::mods::FileOrigin::Player, std::string_view{"player"}},
                                       std::pair{tess::mods::FileOrigin::Studio, std::string_view{"studio"}}};
};

template <>
struct tess::json::Record<tess::mods::LockLoader> {
  using T = tess::mods::LockLoader;
  static constexpr std::string_view name = "LockLoader";
  static constexpr auto fields =
      std::tuple{field("kind", &T::kind, Absent::Required), field("version", &T::version, Absent::Required)};
};

template <>
struct tess::json::Record<tess::mods::LockPack> {
  using T = tess::mods::LockPack;
  static constexpr std::string_view name = "LockPack";
  static constexpr auto fields = std::tuple{
      field("project", &T::project, Absent::Required), field("versionId", &T::version_id, Absent::Required),
      field("versionNumber", &T::version_number, Absent::Required),
      field("mrpackSha1", &T::mrpack_sha1, Absent::Required), field("name", &T::name, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::mods::LockFile> {
  using T = tess::mods::LockFile;
  static constexpr std::string_view name = "LockFile";
  static constexpr auto fields = std::tuple{field("path", &T::path, Absent::Required),
                                            field("sha1", &T::sha1, Absent::Required),
                                            field("size", &T::size, Absent::Required),
                                            field("url", &T::url, Absent::Optional),
                                            field("origin", &T::origin, Absent::Required),
                                            field("project", &T::project, Absent::Optional),
                                            field("version", &T::version, Absent::Optional),
                                            field("stale", &T::stale, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::mods::ModsLock> {
  using T = tess::mods::ModsLock;
  static constexpr std::string_view name = "ModsLock";
  static constexpr auto fields = std::tuple{
      field("schema", &T::schema, Absent::Required), field("minecraft", &T::minecraft, Absent::Required),
      field("loader", &T::loader, Absent::Required), field("pack", &T::pack, Absent::Optional),
      field("files", &T::files, Absent::Defaulted),  field("unresolved", &T::unresolved, Absent::Defaulted)};
};

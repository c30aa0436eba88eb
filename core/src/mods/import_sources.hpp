#pragma once
// Where the player's mods from elsewhere are: the mods/ folders of the other launchers' game folders and
// of this launcher's other instances, the jars in each with their SHA-1, and what Modrinth knows of those
// hashes. The page offers the jars Modrinth has a suitable version of for installation from Modrinth, and
// the others for a plain copy.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "mods/modrinth.hpp"
#include "rt/cancel.hpp"
#include "system/known_folders.hpp"

namespace tess::mods {

struct ModImportFolder {
  std::string launcher;
  std::string instance;  // "" for a game folder without instance label
  std::filesystem::path folder;
  friend bool operator==(const ModImportFolder&, const ModImportFolder&) = default;
};

// The other launchers' game folders that have a mods folder, in their order; then every other entry of
// <data>/instances (by name bytes; the catalog need not know it) that has one, as ("Tessaly", its name).
std::vector<ModImportFolder> list_mod_import_sources(const system::KnownFolders& folders,
                                                     const std::filesystem::path& data_dir,
                                                     std::string_view current_mode_id);

struct ModJar {
  std::string file_name;
  std::string sha1;
  friend bool operator==(const ModJar&, const ModJar&) = default;
};

// The folder's mod files (regular files, links followed, named *.jar or *.jar.disabled) by name bytes, each
// with its SHA-1; a folder that cannot be listed gives none, a jar that cannot be hashed is left out. Once
// `cancel` is, `Cancelled` comes after the jar under way, so a folder of large jars is not read for nothing.
Result<std::vector<ModJar>> hashed_mod_jars(const std::filesystem::path& folder,
                                            const rt::CancelToken& cancel);

struct HashLookups {
  VersionsByHash compatible;  // the newest Fabric version of the file's project for the game version
  VersionsByHash known;       // the version the file itself belongs to
};

// Both lookups at once; the first error of either is the answer. No hashes: no request.
Result<HashLookups> lookup_files_by_hash(const ModrinthClient& client, std::span<const std::string> sha1s,
                                         std::string_view game_version);

}  // namespace tess::mods

#pragma once
// The network's modpack: one Modrinth project whose newest release for a game version is fetched into the
// Modrinth cache (cache/modrinth/<sha1>.mrpack, kept for later runs), its index read out of the archive, the
// paths it names checked, and its override folders extracted into an instance. Paths from the archive are
// never trusted: each must be a plain relative path, and is joined to the instance through confined_join.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings/network.hpp"
#include "error/core_error.hpp"
#include "mods/modrinth.hpp"
#include "mods/pack_index.hpp"
#include "mods/records.hpp"

struct zip;

namespace tess::mods {

using std::filesystem::path;

// The Modrinth project of the network's one modpack (the build setting TESS_MODPACK_PROJECT_ID); the mode's
// game version selects its release.
inline std::string_view modpack_project_id() { return build_settings::network_settings().modpack_project_id; }

struct FetchedPack {
  PackIndex index;
  LockPack pack;
  path archive;  // the cached archive
};

// The newest release of the project for that game version (loader "fabric"), its primary file brought into
// the cache (no request when the cached archive already matches), its index read and every path of the
// index checked (an unsafe one refuses the pack: `Mods` "unsafe path in modpack: {}").
// `Mods` "no stable release of {project} for Minecraft {version}" when there is no release.
Result<FetchedPack> fetch_modpack(const ModrinthClient& client, const path& data_dir, std::string_view game_version,
                                  std::string_view project = modpack_project_id());

// cache/modrinth/<sha1>.mrpack; `InvalidData` when the SHA-1 text is not one plain file name.
Result<path> cached_pack_path(const path& data_dir, std::string_view sha1);

// An opened archive, closed when it goes.
struct ZipCloser {
  void operator()(zip* archive) const;
};
using ZipArchive = std::unique_ptr<zip, ZipCloser>;

// `Io` when the file cannot be opened, `Mods` "{path} is not a readable modpack: {reason}" when it is no ZIP.
Result<ZipArchive> open_modpack(const path& archive);
// modrinth.index.json of the archive: `Mods` "modpack has no index: {}" without it, `Mods` when it unpacks
// past its cap (whatever its declared size), `Io` (the archive) when it cannot be read or is not UTF-8,
// `InvalidData` when it does not parse.
Result<PackIndex> read_pack_index(const path& archive);

// The value of that exact key of the index's dependencies.
std::optional<std::string> pack_dependency(const PackIndex& index, std::string_view key);
inline constexpr std::string_view kFabricLoaderDependency = "fabric-loader";
// The files a client needs: all but those whose env has `client` exactly "unsupported".
std::vector<PackFile> client_pack_files(const PackIndex& index);

// A plain relative path ("\" read as "/", "." parts skipped): `Mods` "unsafe path in modpack: {text}" when it
// is empty, ends with a separator, is absolute, climbs with "..", holds ":" or names nothing.
Result<path> safe_relative_path(std::string_view text);
// Where a file that the synchronisation manages may lie in the instance: a safe_relative_path that names
// none of the launcher's own files there, in any spelling (fs::is_instance_own_file): `Mods` "modpack files
// may not replace the launcher's own file: {text}".
Result<path> managed_relative_path(std::string_view text);
// Every file path of the index passes managed_relative_path.
Status check_pack_paths(const PackIndex& index);
// The file that a managed path names in the instance: managed_relative_path joined through confined_join,
// and refused as well when the links on the way land it on one of the launcher's own files ("m/mods.json"
// with "m" a link to the instance itself).
Result<path> managed_file(const path& instance, std::string_view text);

// The project id of a Modrinth download address (".../data/<id>/..."): 1 to 32 ASCII letters and digits.
std::optional<std::string> project_id_from_url(std::string_view url);

// Writes the archive's "overrides/" files, then its "client-overrides/" files (which win), into the
// instance, each streamed through write_atomic; returns how many were written. Every entry name and
// declared size is checked before anything is written, so an archive naming one unsafe path, one of the
// launcher's own files of the instance, or a size past the caps writes nothing. The caps (each file, all
// of them, and how much a file may expand) hold while unpacking too, whatever the archive declares: `Mods`.
Result<std::size_t> extract_pack_overrides(const path& archive, const path& instance_dir);

// The file names of the lock's pack mods: "pack" entries under "mods/", without that prefix, in lock order.
std::vector<std::string> pack_mod_file_names(const std::vector<LockFile>& files);

}  // namespace tess::mods

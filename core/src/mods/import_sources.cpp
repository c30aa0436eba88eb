#include "mods/import_sources.hpp"

#include <algorithm>
#include <future>

#include "fs/data_dir.hpp"
#include "imports/game_folders.hpp"
#include "net/hash.hpp"
#include "routines/walkers.hpp"

namespace tess::mods {

std::vector<ModImportFolder> list_mod_import_sources(const system::KnownFolders& folders,
                                                     const std::filesystem::path& data_dir,
                                                     std::string_view current_mode_id) {
  std::vector<ModImportFolder> sources;
  for (imports::GameFolder& game : imports::find_other_launchers(folders)) {
    std::filesystem::path mods = game.path / "mods";
    if (imports::is_folder(mods)) sources.push_back({std::move(game.launcher), game.instance.value_or(""), std::move(mods)});
  }
  const std::filesystem::path instances = fs::instances_dir(data_dir);
  std::vector<std::string> names;
  routines::FolderWalker walker(instances);
  while (std::optional<std::string> name = routines::next_entry_name(walker, current_mode_id)) {
    names.push_back(std::move(*name));
  }
  std::ranges::sort(names);
  for (std::string& name : names) {
    std::filesystem::path mods = instances / name / "mods";
    if (imports::is_folder(mods)) sources.push_back({std::string(routines::kOwnLauncherLabel), std::move(name), std::move(mods)});
  }
  return sources;
}

Result<std::vector<ModJar>> hashed_mod_jars(const std::filesystem::path& folder,
                                            const rt::CancelToken& cancel) {
  std::vector<std::string> names;
  routines::FolderWalker walker(folder);
  while (std::optional<std::string> name = routines::next_mod_file_name(walker)) names.push_back(std::move(*name));
  std::ranges::sort(names);
  std::vector<ModJar> jars;
  for (std::string& name : names) {
    if (cancel.is_cancelled()) return fail(error::Cancelled{});
    if (Result<std::string> sha1 = net::hash_file(folder / name)) jars.push_back({std::move(name), std::move(*sha1)});
  }
  return jars;
}

Result<HashLookups> lookup_files_by_hash(const ModrinthClient& client, std::span<const std::string> sha1s,
                                         std::string_view game_version) {
  auto compatible = std::async(std::launch::async, [&] {
    return latest_versions_by_hash(client, sha1s, game_version, kFabricLoader);
  });
  Result<VersionsByHash> known = versions_by_hash(client, sha1s);
  Result<VersionsByHash> newest = compatible.get();
  if (!newest) return fail(newest.error());
  if (!known) return fail(known.error());
  return HashLookups{std::move(*newest), std::move(*known)};
}

}  // namespace tess::mods

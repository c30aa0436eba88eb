/*
 * Turns Maven coordinates into relative jar paths and version-free library folders, then merges a
 * Fabric profile into a prepared vanilla version. Each coordinate piece that is used passes
 * maven_coordinate_part, so none is empty or "..", and none holds a separator.
 * merge_loader_profile reads each loader library twice: as a jar path for the class path, and as
 * its group/artifact folder for dropping vanilla jars of the same library.
 */
#include "install/merge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "fs/data_dir.hpp"
#include "install/layout.hpp"

namespace tess::install {

namespace {

// The first `count` pieces of the coordinate split at ":" (fewer when it has fewer).
std::vector<std::string_view> leading_pieces(std::string_view coordinate, std::size_t count) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (pieces.size() < count) {
    const std::size_t colon = coordinate.find(':', start);
    // Without a further colon the piece runs to the end. With count 4, "a:b" gives ["a", "b"], and
    // "a:b:c:d:e" gives four pieces, dropping "e".
    pieces.push_back(coordinate.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return pieces;
}

std::optional<std::string_view> piece(const std::vector<std::string_view>& pieces, std::size_t i) {
  if (i < pieces.size()) return pieces[i];
  return std::nullopt;
}

std::string group_folder(std::string_view group) {
  std::string out(group);
  // Maven groups map dots to folders: "net.fabricmc" becomes "net/fabricmc".
  std::replace(out.begin(), out.end(), '.', '/');
  return out;
}

// Whether `entry` starts with every component of `folder`, compared whole and exactly.
bool lies_under(const std::filesystem::path& entry, const std::filesystem::path& folder) {
  auto e = entry.begin();
  for (const std::filesystem::path& part : folder) {
    // Compares whole path components, not string prefixes, so a folder ending in "asm" does not
    // match a jar under "asm-tree".
    if (e == entry.end() || *e != part) return false;
    ++e;
  }
  return true;
}

}  // namespace

Result<std::string> maven_coordinate_part(std::optional<std::string_view> part, std::string_view coordinate) {
  // Each piece is checked on its own, because it becomes a path component once formatted into a
  // jar path or a library key.
  if (!part || part->empty() || *part == ".." || part->find_first_of("/\\") != std::string_view::npos) {
    return fail(invalid_data(fmt::format("invalid maven coordinate: {}", coordinate)));
  }
  return std::string(*part);
}

Result<std::string> maven_path(std::string_view coordinate) {
  const std::vector<std::string_view> pieces = leading_pieces(coordinate, 4);
  auto group = maven_coordinate_part(piece(pieces, 0), coordinate);
  if (!group) return group;
  auto artifact = maven_coordinate_part(piece(pieces, 1), coordinate);
  if (!artifact) return artifact;
  auto version = maven_coordinate_part(piece(pieces, 2), coordinate);
  if (!version) return version;
  std::string file = fmt::format("{}-{}", *artifact, *version);
  // There are at most four pieces, so this is the classifier:
  // "net.fabricmc:intermediary:1.20.1:v2" gives the file "intermediary-1.20.1-v2".
  if (pieces.size() > 3) {
    auto classifier = maven_coordinate_part(pieces[3], coordinate);
    if (!classifier) return classifier;
    file += "-" + *classifier;
  }
  return fmt::format("{}/{}/{}/{}.jar", group_folder(*group), *artifact, *version, file);
}

Result<std::string> maven_library_key(std::string_view coordinate) {
  const std::vector<std::string_view> pieces = leading_pieces(coordinate, 2);
  auto group = maven_coordinate_part(piece(pieces, 0), coordinate);
  if (!group) return group;
  auto artifact = maven_coordinate_part(piece(pieces, 1), coordinate);
  if (!artifact) return artifact;
  return fmt::format("{}/{}", group_folder(*group), *artifact);
}

Result<PreparedVersion> merge_loader_profile(PreparedVersion prepared, const FabricProfile& profile,
                                             const std::filesystem::path& data) {
  const std::filesystem::path libraries = fs::libraries_dir(data);
  std::vector<std::filesystem::path> classpath;
  std::vector<std::filesystem::path> replaced;
  // Each loader library adds its jar in profile order and records its version-free folder. For
  // example, "org.ow2.asm:asm:9.7" records libraries/org/ow2/asm/asm, so a vanilla asm-9.6.jar
  // beneath that folder is dropped below.
  for (const FabricLibrary& library : profile.libraries) {
    auto relative = maven_path(library.name);
    if (!relative) return fail(relative.error());
    auto jar = library_path(data, *relative);
    if (!jar) return fail(jar.error());
    classpath.push_back(std::move(*jar));
    auto key = maven_library_key(library.name);
    if (!key) return fail(key.error());
    replaced.push_back(libraries / *key);
  }
  // Surviving vanilla entries are moved after all loader jars and keep their relative order.
  for (std::filesystem::path& entry : prepared.classpath) {
    const bool shadowed =
        std::any_of(replaced.begin(), replaced.end(), [&](const auto& folder) { return lies_under(entry, folder); });
    if (!shadowed) classpath.push_back(std::move(entry));
  }
  prepared.classpath = std::move(classpath);

  // Only id and main class are replaced. The loader's argument strings are appended after the
  // version's own, each wrapped in an Argument.
  VersionJson& version = prepared.version;
  version.id = profile.id;
  version.main_class = profile.main_class;
  for (const std::string& arg : profile.arguments.game) version.arguments.game.push_back(Argument{arg});
  for (const std::string& arg : profile.arguments.jvm) version.arguments.jvm.push_back(Argument{arg});
  return prepared;
}

}  // namespace tess::install

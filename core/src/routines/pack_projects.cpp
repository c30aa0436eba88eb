/*
 * Reads Modrinth project ids from two places and splits the player's mods by them. The ids come
 * from pack download addresses or from lock entries that came with the pack. Both collect
 * functions only add to the caller's set, so both sources can fill one set before
 * partition_mods_by_project reads it.
 */
#include "routines/pack_projects.hpp"

#include <algorithm>

namespace tess::routines {

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> project_id_from_url(std::string_view url) {
  constexpr std::string_view kMarker = "/data/";
  const std::size_t at = url.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  // For ".../data/AbCd1234/versions/x.jar" the piece after "/data/" is cut at the next slash,
  // giving "AbCd1234". With no further slash, the rest of the address is kept whole.
  std::string_view piece = url.substr(at + kMarker.size());
  piece = piece.substr(0, piece.find('/'));
  if (piece.empty() || piece.size() > 32 || !std::all_of(piece.begin(), piece.end(), is_ascii_alnum)) {
    return std::nullopt;
  }
  return std::string(piece);
}

void collect_pack_project_ids(const std::vector<mods::PackFile>& files, std::set<std::string>& ids) {
  for (const mods::PackFile& file : files) {
    if (file.downloads.empty()) continue;
    // Only the first address is read, so a file whose first address yields no id adds nothing even
    // when a later address would.
    if (std::optional<std::string> id = project_id_from_url(file.downloads.front())) ids.insert(std::move(*id));
  }
}

void collect_pack_origin_project_ids(const std::vector<mods::LockFile>& files, std::set<std::string>& ids) {
  for (const mods::LockFile& file : files) {
    // Both conditions are needed: pack entries without a project are skipped.
    if (file.origin == mods::FileOrigin::Pack && file.project) ids.insert(*file.project);
  }
}

std::pair<std::vector<const mods::PlayerMod*>, std::vector<const mods::PlayerMod*>> partition_mods_by_project(
    const std::vector<mods::PlayerMod>& mods, const std::set<std::string>& projects) {
  std::pair<std::vector<const mods::PlayerMod*>, std::vector<const mods::PlayerMod*>> out;
  for (const mods::PlayerMod& mod : mods) {
    (projects.contains(mod.project) ? out.first : out.second).push_back(&mod);
  }
  return out;
}

}  // namespace tess::routines

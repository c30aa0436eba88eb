/*
 * Each struct mirrors one JSON object of a reply, and each tess::json::Record specialisation below
 * lists, in order, the keys its struct is read from, the member each key fills and what a missing
 * key means. Records nest: a SearchPage holds SearchHit records, a ProjectVersion holds
 * VersionDependency and VersionFile records, and a VersionFile holds FileHashes, so decoding an
 * outer record reads the inner ones through their own specialisations.
 */
#pragma once
// Replies of the Modrinth API v2 as the launcher reads them: a search page, project summaries, project
// versions with their files and dependencies, and versions keyed by file hash. Only read, never written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace tess::mods {

// One result of the mods search; only project_id, slug and title are required, so a hit missing
// any other key still decodes.
struct SearchHit {
  std::string project_id;
  std::string slug;
  std::string title;
  std::string description;
  std::vector<std::string> categories;
  // Left empty when the reply has no icon_url key.
  std::optional<std::string> icon_url;
  // Stays 0 when the key is absent.
  std::uint64_t downloads = 0;
  std::string author;
};

// One page of search results; search_mods asks for kSearchPageSize (24) hits at
// SearchQuery::offset.
struct SearchPage {
  std::vector<SearchHit> hits;
  // With offset, this tells whether more pages follow: offset 48 and total_hits 60 leave 12 hits
  // after a full page of 24.
  std::uint32_t total_hits = 0;
  std::uint32_t offset = 0;
};

// A project summary as projects_by_ids reads it; like a search hit, only id, slug and title are
// required.
struct ProjectMeta {
  std::string id;
  std::string slug;
  std::string title;
  std::string description;
  std::optional<std::string> icon_url;
};

// dependency_type stays text: only "required" and "incompatible" are acted on.
struct VersionDependency {
  // Both ids are optional, so a dependency may name a project, a version, both or neither.
  std::optional<std::string> project_id;
  std::optional<std::string> version_id;
  std::string dependency_type;
};

// Both digests are required, so a file without either fails to decode.
struct FileHashes {
  std::string sha1;
  std::string sha512;
};

struct VersionFile {
  std::string url;
  std::string filename;
  FileHashes hashes;
  // Required; 0 is only the member's starting value.
  std::uint64_t size = 0;
  // False unless the reply sets it.
  bool primary = false;
};

// One release of a project as the version, project-version and version_files endpoints return it;
// only the first five keys are required.
struct ProjectVersion {
  std::string id;
  std::string project_id;
  std::string name;
  std::string version_number;
  std::string version_type;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;
  std::vector<VersionDependency> dependencies;
  std::vector<VersionFile> files;
  // Kept as text; project_versions sorts by it newest first, and it stays empty when the key is
  // absent.
  std::string date_published;
};

// Keyed by the hash exactly as the reply writes it.
using VersionsByHash = json::HashMap<ProjectVersion>;

}  // namespace tess::mods

// Given as arrays, a hit and a project summary may stop after their last required value.
template <>
struct tess::json::Record<tess::mods::SearchHit> {
  using T = tess::mods::SearchHit;
  static constexpr std::string_view name = "SearchHit";
  // The tuple order is also the slot order of the array form, so moving a field changes which
  // array slot fills it, and required fields must stay ahead of the others for a short array to
  // decode.
  static constexpr auto fields = std::tuple{field("project_id", &T::project_id, Absent::Required),
                                            field("slug", &T::slug, Absent::Required),
                                            field("title", &T::title, Absent::Required),
                                            field("description", &T::description, Absent::Defaulted),
                                            field("categories", &T::categories, Absent::Defaulted),
                                            field("icon_url", &T::icon_url, Absent::Optional),
                                            field("downloads", &T::downloads, Absent::Defaulted),
                                            field("author", &T::author, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::mods::SearchPage> {
  using T = tess::mods::SearchPage;
  static constexpr std::string_view name = "SearchPage";
  // All three keys are required, so a page missing any of them fails to decode.
  static constexpr auto fields = std::tuple{field("hits", &T::hits, Absent::Required),
                                            field("total_hits", &T::total_hits, Absent::Required),
                                            field("offset", &T::offset, Absent::Required)};
};

template <>
struct tess::json::Record<tess::mods::ProjectMeta> {
  using T = tess::mods::ProjectMeta;
  static constexpr std::string_view name = "ProjectMeta";
  static constexpr auto fields = std::tuple{
      field("id", &T::id, Absent::Required), field("slug", &T::slug, Absent::Required),
      field("title", &T::title, Absent::Required), field("description", &T::description, Absent::Defaulted),
      field("icon_url", &T::icon_url, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::mods::VersionDependency> {
  using T = tess::mods::VersionDependency;
  static constexpr std::string_view name = "VersionDependency";
  // dependency_type is the only required key.
  static constexpr auto fields = std::tuple{field("project_id", &T::project_id, Absent::Optional),
                                            field("version_id", &T::version_id, Absent::Optional),
                                            field("dependency_type", &T::dependency_type, Absent::Required)};
};

template <>
struct tess::json::Record<tess::mods::FileHashes> {
  using T = tess::mods::FileHashes;
  static constexpr std::string_view name = "FileHashes";
  static constexpr auto fields =
      std::tuple{field("sha1", &T::sha1, Absent::Required), field("sha512", &T::sha512, Absent::Required)};
};

template <>
struct tess::json::Record<tess::mods::VersionFile> {
  using T = tess::mods::VersionFile;
  static constexpr std::string_view name = "VersionFile";
  // Every key but primary is required.
  static constexpr auto fields =
      std::tuple{field("url", &T::url, Absent::Required), field("filename", &T::filename, Absent::Required),
                 field("hashes", &T::hashes, Absent::Required), field("size", &T::size, Absent::Required),
                 field("primary", &T::primary, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::mods::ProjectVersion> {
  using T = tess::mods::ProjectVersion;
  static constexpr std::string_view name = "ProjectVersion";
  // game_versions through date_published may be missing; the version then has empty lists and no
  // files.
  static constexpr auto fields = std::tuple{field("id", &T::id, Absent::Required),
                                            field("project_id", &T::project_id, Absent::Required),
                                            field("name", &T::name, Absent::Required),
                                            field("version_number", &T::version_number, Absent::Required),
                                            field("version_type", &T::version_type, Absent::Required),
                                            field("game_versions", &T::game_versions, Absent::Defaulted),
                                            field("loaders", &T::loaders, Absent::Defaulted),
                                            field("dependencies", &T::dependencies, Absent::Defaulted),
                                            field("files", &T::files, Absent::Defaulted),
                                            field("date_published", &T::date_published, Absent::Defaulted)};
};

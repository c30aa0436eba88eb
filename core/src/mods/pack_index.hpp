/*
 * Plain structs mirror the index's JSON objects one for one, and the json::Record specialisations
 * below bind each JSON key to a member. With those tables, read_pack_index_json hands the text to
 * json::read_text and gets back either a whole PackIndex or a JsonError. A PackIndex holds
 * PackFile entries, each nesting a PackHashes and possibly a PackEnv. The Record tables follow
 * that nesting, so every nested type needs its own specialisation.
 */
#pragma once
// modrinth.index.json, the index inside a modpack archive: the pack's name, the versions it depends on and
// its mod files with their hashes and download addresses. Read from text taken out of the archive.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace tess::mods {

struct PackHashes {
  std::string sha1;
  std::string sha512;
};

// Free texts: only a client side of exactly "unsupported" matters.
struct PackEnv {
  std::string client;
  std::string server;
};

struct PackFile {
  std::string path;
  PackHashes hashes;
  // Bound with Absent::Optional, unlike the path, hashes and downloads beside it, which are
  // Required.
  std::optional<PackEnv> env;
  std::vector<std::string> downloads;
  std::optional<std::uint64_t> file_size;
};

struct PackIndex {
  std::string name;
  std::string version_id;
  // sync.cpp asks pack_dependency of this index for the Fabric loader's version.
  json::HashMap<std::string> dependencies;
  std::vector<PackFile> files;
};

std::expected<PackIndex, json::JsonError> read_pack_index_json(std::string_view text);

}  // namespace tess::mods

template <>
struct tess::json::Record<tess::mods::PackHashes> {
  using T = tess::mods::PackHashes;
  static constexpr std::string_view name = "PackHashes";
  static constexpr auto fields =
      std::tuple{field("sha1", &T::sha1, Absent::Required), field("sha512", &T::sha512, Absent::Required)};
};

template <>
struct tess::json::Record<tess::mods::PackEnv> {
  using T = tess::mods::PackEnv;
  static constexpr std::string_view name = "PackEnv";
  static constexpr auto fields = std::tuple{field("client", &T::client, Absent::Required),
                                            field("server", &T::server, Absent::Required)};
};

template <>
struct tess::json::Record<tess::mods::PackFile> {
  using T = tess::mods::PackFile;
  static constexpr std::string_view name = "PackFile";
  // The JSON keys are camelCase where the members are snake_case, as "fileSize" for file_size.
  static constexpr auto fields =
      std::tuple{field("path", &T::path, Absent::Required), field("hashes", &T::hashes, Absent::Required),
                 field("env", &T::env, Absent::Optional), field("downloads", &T::downloads, Absent::Required),
                 field("fileSize", &T::file_size, Absent::Optional)};
};

template <>
struct tess::json::Record<tess::mods::PackIndex> {
  using T = tess::mods::PackIndex;
  static constexpr std::string_view name = "PackIndex";
  // Only name and versionId are Required here; dependencies and files carry Absent::Defaulted.
  static constexpr auto fields = std::tuple{field("name", &T::name, Absent::Required),
                                            field("versionId", &T::version_id, Absent::Required),
                                            field("dependencies", &T::dependencies, Absent::Defaulted),
                                            field("files", &T::files, Absent::Defaulted)};
};

/*
 * Describes the Java runtime index and a runtime's manifest to the JSON reader. The index is
 * nested maps that lead down to a list of RuntimeEntry, each giving the manifest's download and
 * the build's version name. A manifest maps relative paths to entries whose "type" key picks a
 * directory, a file or a link.
 */
#pragma once
// The vendor's Java runtime index (platform, then component, then builds) and a runtime's manifest of
// files, folders and links.

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "install/version_records.hpp"
#include "json/json.hpp"

namespace tess::java {

struct RuntimeVersion {
  std::string name;  // the build's version text, kept as the runtime's marker
};

struct RuntimeEntry {
  install::DownloadInfo manifest;
  RuntimeVersion version;
};

// Platform key, then component name, then the builds (only the first is used).
using RuntimeIndex = json::HashMap<json::HashMap<std::vector<RuntimeEntry>>>;

struct RuntimeDownloads {
  install::DownloadInfo raw;
};

// No fields: a directory entry carries only its type.
struct RuntimeDirectory {};

struct RuntimeRegularFile {
  RuntimeDownloads downloads;
  // Defaulted, so a file entry without "executable" is a plain file.
  bool executable = false;
};

struct RuntimeLink {
  std::string target;  // relative to the folder that holds the link
};

// Tagged by "type".
struct RuntimeFile {
  using Variant = std::variant<RuntimeDirectory, RuntimeRegularFile, RuntimeLink>;
  Variant value;
};

struct RuntimeManifest {
  // Each key is checked by runtime_path_inside before anything is created or downloaded for it.
  json::HashMap<RuntimeFile> files;  // by path relative to the runtime folder
};

}  // namespace tess::java

template <>
struct tess::json::Record<tess::java::RuntimeVersion> {
  using T = tess::java::RuntimeVersion;
  static constexpr std::string_view name = "RuntimeVersion";
  static constexpr auto fields = std::tuple{field("name", &T::name, Absent::Required)};
};

template <>
struct tess::json::Record<tess::java::RuntimeEntry> {
  using T = tess::java::RuntimeEntry;
  static constexpr std::string_view name = "RuntimeEntry";
  static constexpr auto fields = std::tuple{field("manifest", &T::manifest, Absent::Required),
                                            field("version", &T::version, Absent::Required)};
};

template <>
struct tess::json::Record<tess::java::RuntimeDownloads> {
  using T = tess::java::RuntimeDownloads;
  static constexpr std::string_view name = "RuntimeDownloads";
  static constexpr auto fields = std::tuple{field("raw", &T::raw, Absent::Required)};
};

template <>
struct tess::json::Record<tess::java::RuntimeDirectory> {
  static constexpr std::string_view name = "variant RuntimeFile::Directory";
  // An empty field list: beside its "type", a directory entry is read with no keys.
  static constexpr auto fields = std::tuple{};
};

template <>
struct tess::json::Record<tess::java::RuntimeRegularFile> {
  using T = tess::java::RuntimeRegularFile;
  static constexpr std::string_view name = "variant RuntimeFile::File";
  // "downloads" is required; "executable" falls back to false.
  static constexpr auto fields = std::tuple{field("downloads", &T::downloads, Absent::Required),
                                            field("executable", &T::executable, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::java::RuntimeLink> {
  using T = tess::java::RuntimeLink;
  static constexpr std::string_view name = "variant RuntimeFile::Link";
  static constexpr auto fields = std::tuple{field("target", &T::target, Absent::Required)};
};

template <>
struct tess::json::TaggedEnum<tess::java::RuntimeFile> {
  static constexpr std::string_view name = "RuntimeFile";
  static constexpr std::string_view tag = "type";
  // Listed in the same order as the alternatives of RuntimeFile::Variant: directory, file, link.
  static constexpr std::array<std::string_view, 3> names{"directory", "file", "link"};
};

template <>
struct tess::json::Record<tess::java::RuntimeManifest> {
  using T = tess::java::RuntimeManifest;
  static constexpr std::string_view name = "RuntimeManifest";
  static constexpr auto fields = std::tuple{field("files", &T::files, Absent::Required)};
};

/*
 * Declares plain structs for the version manifest and a version's JSON file. Record, UnitEnum and
 * UntaggedEnum specializations then tell the JSON reader how to read each struct. Each field()
 * pairs a JSON key, often camelCase, with a member and gives an Absent setting for a missing key.
 * Required keys must be present, OptionalDefaulted ones leave an optional as none, and Defaulted
 * ones leave the member at its default. The two read functions parse a whole document into
 * VersionManifest or VersionJson by these descriptions.
 */
#pragma once
// The game vendor's version documents as the installation reads them: the version manifest, a version's
// JSON file with its libraries, downloads and logging configuration, and the launch arguments with the
// rules that make libraries and arguments conditional. They are only read, never written. An array form may
// leave off the optional fields at its end, which are then none, as an object may leave out their keys.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace tess::install {

// Both names are required keys of the manifest's "latest" object.
struct Latest {
  std::string release;
  std::string snapshot;
};

// One listed version; releaseTime fills release_time and is kept as text, not parsed into a time.
struct VersionEntry {
  std::string id;
  std::string type;
  std::string url;
  std::string sha1;
  std::string release_time;
};

// Both keys are required, so a manifest missing "versions" fails to read instead of giving an
// empty list.
struct VersionManifest {
  Latest latest;
  std::vector<VersionEntry> versions;
};

// One file to download: also the manifest reference of a Java runtime and a runtime file.
struct DownloadInfo {
  std::string sha1;
  // The zero default is never seen after a read, since "size" is a required key.
  std::uint64_t size = 0;
  std::string url;
};

// Read from the strings "allow" and "disallow" through the UnitEnum table further down.
enum class RuleAction { Allow, Disallow };

// Each part is OptionalDefaulted, so a rule's os object may give only a name, only an arch, or
// neither.
struct OsRule {
  std::optional<std::string> name;
  std::optional<std::string> arch;
  std::optional<std::string> version;
};

// Only action is required; os and features may each be absent. How the parts decide a library is
// left to routines::rules_allow.
struct Rule {
  RuleAction action{};
  std::optional<OsRule> os;
  std::optional<json::HashMap<bool>> features;
};

// The value of a conditional argument: one argument, or several in order.
struct ArgValue {
  using Variant = std::variant<std::string, std::vector<std::string>>;
  // Untagged: the JSON form itself, a string or an array, picks the alternative.
  Variant value;
};

struct ConditionalArgument {
  std::vector<Rule> rules;
  ArgValue value;
};

// An argument that always applies (a string) or one that applies when its rules allow it.
struct Argument {
  using Variant = std::variant<std::string, ConditionalArgument>;
  // A plain string reads as the first alternative, an object as a ConditionalArgument.
  Variant value;
};

// Both lists are required keys of "arguments", so a version file without them fails to read.
struct Arguments {
  std::vector<Argument> game;
  std::vector<Argument> jvm;
};

struct AssetIndexRef {
  std::string id;
  std::string sha1;
  std::uint64_t size = 0;
  // Filled from "totalSize"; like size, it is required.
  std::uint64_t total_size = 0;
  std::string url;
};

// Only the "client" entry of the version's downloads object is mapped.
struct VersionDownloads {
  DownloadInfo client;
};

struct JavaVersion {
  std::string component;
  // Filled from "majorVersion" as an unsigned 32-bit number.
  std::uint32_t major_version = 0;
};

struct Artifact {
  // Relative path of the jar; collect_version_files resolves it through library_path under the
  // data folder, and a rejected path fails the whole collection.
  std::string path;
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
};

struct LibraryDownloads {
  // OptionalDefaulted: a library without an artifact stays out of the classpath and the downloads.
  std::optional<Artifact> artifact;
};

struct Library {
  std::string name;
  std::optional<LibraryDownloads> downloads;
  // Defaulted: a library with no "rules" key gets an empty list.
  std::vector<Rule> rules;
};

struct LoggingFile {
  // collect_version_files builds the configuration's path from this id through
  // logging_config_path.
  std::string id;
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
};

// argument and type are read and required, though collect_version_files uses only file.
struct LoggingClient {
  std::string argument;
  LoggingFile file;
  std::string type;
};

// Both logging and its client are optional; without either, a version gets no logging download and
// no logging_config.
struct Logging {
  std::optional<LoggingClient> client;
};

// Every key but "logging" is required. Libraries keep the file's order, and collect_version_files
// keeps that order for the classpath.
struct VersionJson {
  std::string id;
  std::string type;
  std::string main_class;
  Arguments arguments;
  AssetIndexRef asset_index;
  std::string assets;
  VersionDownloads downloads;
  JavaVersion java_version;
  std::vector<Library> libraries;
  std::optional<Logging> logging;
};

std::expected<VersionManifest, json::JsonError> read_version_manifest_json(std::string_view bytes);
std::expected<VersionJson, json::JsonError> read_version_json(std::string_view bytes);

}  // namespace tess::install

template <>
struct tess::json::Record<tess::install::Latest> {
  using T = tess::install::Latest;
  static constexpr std::string_view name = "Latest";
  // The name gives the type for messages from the reader; each field() ties a JSON key to a member
  // together with its Absent rule.
  static constexpr auto fields = std::tuple{field("release", &T::release, Absent::Required),
                                            field("snapshot", &T::snapshot, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::VersionEntry> {
  using T = tess::install::VersionEntry;
  static constexpr std::string_view name = "VersionEntry";
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required), field("type", &T::type, Absent::Required),
                 field("url", &T::url, Absent::Required), field("sha1", &T::sha1, Absent::Required),
                 field("releaseTime", &T::release_time, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::VersionManifest> {
  using T = tess::install::VersionManifest;
  static constexpr std::string_view name = "VersionManifest";
  static constexpr auto fields = std::tuple{field("latest", &T::latest, Absent::Required),
                                            field("versions", &T::versions, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::DownloadInfo> {
  using T = tess::install::DownloadInfo;
  static constexpr std::string_view name = "DownloadInfo";
  static constexpr auto fields =
      std::tuple{field("sha1", &T::sha1, Absent::Required), field("size", &T::size, Absent::Required),
                 field("url", &T::url, Absent::Required)};
};

template <>
struct tess::json::UnitEnum<tess::install::RuleAction> {
  // The only two strings that map to a RuleAction.
  static constexpr std::array variants{
      std::pair{tess::install::RuleAction::Allow, std::string_view{"allow"}},
      std::pair{tess::install::RuleAction::Disallow, std::string_view{"disallow"}}};
};

template <>
struct tess::json::Record<tess::install::OsRule> {
  using T = tess::install::OsRule;
  static constexpr std::string_view name = "OsRule";
  static constexpr auto fields = std::tuple{field("name", &T::name, Absent::OptionalDefaulted),
                                            field("arch", &T::arch, Absent::OptionalDefaulted),
                                            field("version", &T::version, Absent::OptionalDefaulted)};
};

template <>
struct tess::json::Record<tess::install::Rule> {
  using T = tess::install::Rule;
  static constexpr std::string_view name = "Rule";
  static constexpr auto fields = std::tuple{field("action", &T::action, Absent::Required),
                                            field("os", &T::os, Absent::OptionalDefaulted),
                                            field("features", &T::features, Absent::OptionalDefaulted)};
};

// No tag key: the reader picks the variant alternative from the shape of the JSON value.
template <>
struct tess::json::UntaggedEnum<tess::install::ArgValue> {
  static constexpr std::string_view name = "ArgValue";
};

// Only ever an object: an array in an argument list is not a conditional argument.
template <>
struct tess::json::Record<tess::install::ConditionalArgument> {
  using T = tess::install::ConditionalArgument;
  static constexpr std::string_view name = "variant Argument::Conditional";
  // Keeps an array from being read as a ConditionalArgument, so in Argument's untagged choice only
  // an object can become one.
  static constexpr bool object_only = true;
  static constexpr auto fields =
      std::tuple{field("rules", &T::rules, Absent::Required), field("value", &T::value, Absent::Required)};
};

template <>
struct tess::json::UntaggedEnum<tess::install::Argument> {
  static constexpr std::string_view name = "Argument";
};

template <>
struct tess::json::Record<tess::install::Arguments> {
  using T = tess::install::Arguments;
  static constexpr std::string_view name = "Arguments";
  static constexpr auto fields =
      std::tuple{field("game", &T::game, Absent::Required), field("jvm", &T::jvm, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::AssetIndexRef> {
  using T = tess::install::AssetIndexRef;
  static constexpr std::string_view name = "AssetIndexRef";
  static constexpr auto fields = std::tuple{
      field("id", &T::id, Absent::Required), field("sha1", &T::sha1, Absent::Required),
      field("size", &T::size, Absent::Required), field("totalSize", &T::total_size, Absent::Required),
      field("url", &T::url, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::VersionDownloads> {
  using T = tess::install::VersionDownloads;
  static constexpr std::string_view name = "VersionDownloads";
  static constexpr auto fields = std::tuple{field("client", &T::client, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::JavaVersion> {
  using T = tess::install::JavaVersion;
  static constexpr std::string_view name = "JavaVersion";
  static constexpr auto fields = std::tuple{field("component", &T::component, Absent::Required),
                                            field("majorVersion", &T::major_version, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::Artifact> {
  using T = tess::install::Artifact;
  static constexpr std::string_view name = "Artifact";
  static constexpr auto fields =
      std::tuple{field("path", &T::path, Absent::Required), field("sha1", &T::sha1, Absent::Required),
                 field("size", &T::size, Absent::Required), field("url", &T::url, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::LibraryDownloads> {
  using T = tess::install::LibraryDownloads;
  static constexpr std::string_view name = "LibraryDownloads";
  static constexpr auto fields = std::tuple{field("artifact", &T::artifact, Absent::OptionalDefaulted)};
};

template <>
struct tess::json::Record<tess::install::Library> {
  using T = tess::install::Library;
  static constexpr std::string_view name = "Library";
  // rules is Defaulted here, while os and features in Rule are OptionalDefaulted, so a rule list
  // is never none, only empty.
  static constexpr auto fields = std::tuple{field("name", &T::name, Absent::Required),
                                            field("downloads", &T::downloads, Absent::OptionalDefaulted),
                                            field("rules", &T::rules, Absent::Defaulted)};
};

template <>
struct tess::json::Record<tess::install::LoggingFile> {
  using T = tess::install::LoggingFile;
  static constexpr std::string_view name = "LoggingFile";
  static constexpr auto fields =
      std::tuple{field("id", &T::id, Absent::Required), field("sha1", &T::sha1, Absent::Required),
                 field("size", &T::size, Absent::Required), field("url", &T::url, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::LoggingClient> {
  using T = tess::install::LoggingClient;
  static constexpr std::string_view name = "LoggingClient";
  static constexpr auto fields =
      std::tuple{field("argument", &T::argument, Absent::Required), field("file", &T::file, Absent::Required),
                 field("type", &T::type, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::Logging> {
  using T = tess::install::Logging;
  static constexpr std::string_view name = "Logging";
  static constexpr auto fields = std::tuple{field("client", &T::client, Absent::OptionalDefaulted)};
};

template <>
struct tess::json::Record<tess::install::VersionJson> {
  using T = tess::install::VersionJson;
  static constexpr std::string_view name = "VersionJson";
  // The keys must match the vendor's camelCase spelling; only "logging" may be missing.
  static constexpr auto fields = std::tuple{field("id", &T::id, Absent::Required),
                                            field("type", &T::type, Absent::Required),
                                            field("mainClass", &T::main_class, Absent::Required),
                                            field("arguments", &T::arguments, Absent::Required),
                                            field("assetIndex", &T::asset_index, Absent::Required),
                                            field("assets", &T::assets, Absent::Required),
                                            field("downloads", &T::downloads, Absent::Required),
                                            field("javaVersion", &T::java_version, Absent::Required),
                                            field("libraries", &T::libraries, Absent::Required),
                                            field("logging", &T::logging, Absent::OptionalDefaulted)};
};

#pragma once
// Resource and shader packs offered for import from other game folders, the outcome of an import, and the
// list of enabled resource packs held in one line of an options file.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace tess::packs {

enum class PackKind { Resource, Shader };
// How a pack's format compares with the game's.
enum class PackCompat { Compatible, Older, Newer, Unknown };

struct PackSource {
  PackKind kind{};
  std::string source;
  std::optional<std::string> profile;
  std::string name;
  std::string path;  // the pack's path as the system gives it; the page needs it to be UTF-8
  std::uint64_t size_bytes = 0;
  std::string description;
  std::optional<std::string> icon;  // pack.png as a data URL
  std::optional<std::uint32_t> format;
  PackCompat compat = PackCompat::Unknown;
  bool enabled = false;
  bool already = false;  // the instance already has a pack of that name
  std::uint64_t modified_ms = 0;
};

struct PackImportFailure {
  std::string name;
  std::string code;  // the error code of the failure
};

struct PackImportResult {
  std::vector<std::string> copied;
  std::vector<std::string> kept;
  std::vector<std::string> enabled;
  std::vector<PackImportFailure> failed;
};

// The JSON list on the "resourcePacks:" line of an options file.
std::expected<std::vector<std::string>, json::JsonError> read_string_list_json(std::string_view text);

}  // namespace tess::packs

template <>
struct tess::json::UnitEnum<tess::packs::PackKind> {
  static constexpr std::array variants{
      std::pair{tess::packs::PackKind::Resource, std::string_view{"resource"}},
      std::pair{tess::packs::PackKind::Shader, std::string_view{"shader"}}};
};

template <>
struct tess::json::UnitEnum<tess::packs::PackCompat> {
  using E = tess::packs::PackCompat;
  static constexpr std::array variants{std::pair{E::Compatible, std::string_view{"compatible"}},
                                       std::pair{E::Older, std::string_view{"older"}},
                                       std::pair{E::Newer, std::string_view{"newer"}},
                                       std::pair{E::Unknown, std::string_view{"unknown"}}};
};

template <>
struct tess::json::Record<tess::packs::PackSource> {
  using T = tess::packs::PackSource;
  static constexpr std::string_view name = "PackSource";
  static constexpr auto fields = std::tuple{field("kind", &T::kind, Absent::Required),
                                            field("source", &T::source, Absent::Required),
                                            field("profile", &T::profile, Absent::Optional),
                                            field("name", &T::name, Absent::Required),
                                            field("path", &T::path, Absent::Required),
                                            field("sizeBytes", &T::size_bytes, Absent::Required),
                                            field("description", &T::description, Absent::Required),
                                            field("icon", &T::icon, Absent::Optional),
                                            field("format", &T::format, Absent::Optional),
                                            field("compat", &T::compat, Absent::Required),
                                            field("enabled", &T::enabled, Absent::Required),
                                            field("already", &T::already, Absent::Required),
                                            field("modifiedMs", &T::modified_ms, Absent::Required)};
};

template <>
struct tess::json::Record<tess::packs::PackImportFailure> {
  using T = tess::packs::PackImportFailure;
  static constexpr std::string_view name = "PackImportFailure";
  static constexpr auto fields =
      std::tuple{field("name", &T::name, Absent::Required), field("code", &T::code, Absent::Required)};
};

template <>
struct tess::json::Record<tess::packs::PackImportResult> {
  using T = tess::packs::PackImportResult;
  static constexpr std::string_view name = "PackImportResult";
  static constexpr auto fields = std::tuple{
      field("copied", &T::copied, Absent::Required), field("kept", &T::kept, Absent::Required),
      field("enabled", &T::enabled, Absent::Required), field("failed", &T::failed, Absent::Required)};
};

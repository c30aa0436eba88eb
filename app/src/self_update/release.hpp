#pragma once
// The release description that the launcher service publishes for the updater: the newest version, its
// notes and date, and per platform ("linux-x86_64", "windows-x86_64") the download address and the Base64
// text of its minisign signature file. The description itself is not signed: what binds a download to a
// version is the signature's trusted comment, which names the signed file and its version.

#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace tess::self_update {

struct ReleaseTarget {
  std::string url;
  std::string signature;
};

struct ReleaseDescription {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  json::OrderedMap<ReleaseTarget> platforms;
};

// Whether `text` is a version the release rules read: dotted numbers, an optional leading "v", then
// optionally a pre-release ("-beta.2") or build ("+linux") suffix of ASCII letters, digits, dots, dashes and
// pluses; 64 characters at most.
bool is_release_version(std::string_view text);

// Whether `candidate` names a later release than `current`: dotted numbers compared part by part (a missing
// part counts as 0, a leading "v" is ignored), a release after its pre-releases ("0.2.0-beta" < "0.2.0").
// A text that is not such a version is never newer.
bool is_newer_version(std::string_view candidate, std::string_view current);

// The name that a build for `platform` is signed under: "tess-launcher-<platform>".
std::string release_file_name(std::string_view platform);

// What a release's trusted comment says of the signed file, from its "file:" and "version:" fields
// (separated by tabs or spaces: "timestamp:1767225600\tfile:tess-launcher-linux-x86_64\tversion:0.2.0").
// A field that is missing reads as empty.
struct SignedClaims {
  std::string file;
  std::string version;
};
SignedClaims read_signed_claims(std::string_view trusted_comment);

}  // namespace tess::self_update

template <> struct tess::json::Record<tess::self_update::ReleaseTarget> {
  using T = tess::self_update::ReleaseTarget;
  static constexpr std::string_view name = "ReleaseTarget";
  static constexpr auto fields =
      std::tuple{field("url", &T::url, Absent::Required), field("signature", &T::signature, Absent::Required)};
};

template <> struct tess::json::Record<tess::self_update::ReleaseDescription> {
  using T = tess::self_update::ReleaseDescription;
  static constexpr std::string_view name = "ReleaseDescription";
  static constexpr auto fields = std::tuple{
      field("version", &T::version, Absent::Required), field("notes", &T::notes, Absent::Optional),
      field("pub_date", &T::pub_date, Absent::Optional), field("platforms", &T::platforms, Absent::Required)};
};

/*
 * Both readers hand the whole byte string to the JSON record reader, which fills the types by the
 * Record descriptions in the header.
 */
#include "install/version_records.hpp"

namespace tess::install {

std::expected<VersionManifest, json::JsonError> read_version_manifest_json(std::string_view bytes) {
  return json::read_bytes<VersionManifest>(bytes);
}

std::expected<VersionJson, json::JsonError> read_version_json(std::string_view bytes) {
  return json::read_bytes<VersionJson>(bytes);
}

}  // namespace tess::install

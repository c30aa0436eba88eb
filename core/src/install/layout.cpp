/*
 * Builds the shared-file paths under the data directory. Ids taken from metadata pass
 * fs::check_path_component, and artifact paths pass fs::confined_join, before they become paths.
 */
#include "install/layout.hpp"

#include "fs/data_dir.hpp"
#include "fs/safe_path.hpp"

namespace tess::install {

path asset_indexes_dir(const path& data) { return fs::assets_dir(data) / "indexes"; }
path log_configs_dir(const path& data) { return fs::versions_dir(data) / "log-configs"; }

Result<path> asset_index_path(const path& data, std::string_view index_id) {
  if (Status ok = fs::check_path_component(index_id, "asset index id"); !ok) return fail(ok.error());
  path index = asset_indexes_dir(data) / index_id;
  // Appended rather than set with replace_extension, so a dotted id keeps its whole name: "1.20"
  // gives "1.20.json", not "1.json".
  index += ".json";
  return index;
}

path asset_marker_path(const path& index_path) {
  path marker = index_path;
  // Only the last extension is swapped: "1.20.json" becomes "1.20.complete".
  marker.replace_extension("complete");
  return marker;
}

path asset_object_path(const path& data, std::string_view hash) {
  return fs::assets_dir(data) / "objects" / hash.substr(0, 2) / hash;
}

Result<path> logging_config_path(const path& data, std::string_view file_id) {
  if (Status ok = fs::check_path_component(file_id, "logging configuration id"); !ok) return fail(ok.error());
  return log_configs_dir(data) / file_id;
}

Result<path> library_path(const path& data, std::string_view artifact_path) {
  return fs::confined_join(fs::libraries_dir(data), path(artifact_path));
}

}  // namespace tess::install

#pragma once
// Where the shared game files lie under the data directory. Every name taken from downloaded metadata is
// checked before it becomes a path: identifiers must be one plain file name, relative paths must stay in
// their folder (also through symbolic links), so no version file can place a file elsewhere.
// The version file and the client jar are named by fs::version_json_file and fs::client_jar_file.

#include <filesystem>
#include <string_view>

#include "error/core_error.hpp"

namespace tess::install {

using std::filesystem::path;

path asset_indexes_dir(const path& data);  // shared/assets/indexes
path log_configs_dir(const path& data);    // shared/versions/log-configs

// shared/assets/indexes/<id>.json
Result<path> asset_index_path(const path& data, std::string_view index_id);
// The ".complete" marker beside an asset index: its extension replaced by "complete".
path asset_marker_path(const path& index_path);
// shared/assets/objects/<first two characters>/<hash>; the hash must already be known to be a SHA-1.
path asset_object_path(const path& data, std::string_view hash);
// shared/versions/log-configs/<id>
Result<path> logging_config_path(const path& data, std::string_view file_id);
// shared/libraries/<artifact path>, the path written with "/" separators.
Result<path> library_path(const path& data, std::string_view artifact_path);

}  // namespace tess::install

#pragma once
// The game's assets: the version's asset index under shared/assets/indexes and every object it lists under
// shared/assets/objects, stored once per hash. A ".complete" marker beside the index, holding the index's
// SHA-1, says every object was present and verified; while it matches, a run neither reads nor hashes an
// object. A repair deletes the markers so the next run verifies every object again.

#include <filesystem>

#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "install/progress.hpp"
#include "install/version_records.hpp"
#include "net/client.hpp"

namespace tess::install {

// Fetches the index (a present file with its SHA-1 stays), then, unless the marker matches, the objects
// as one batch whose counts go to the sink, and writes the marker last.
Status ensure_assets(const net::NetContext& ctx, const std::filesystem::path& data,
                     const endpoints::MojangEndpoints& endpoints, const VersionJson& version,
                     const ProgressSink& progress);

// Deletes every "*.complete" marker of shared/assets/indexes; a missing folder is nothing to do.
Status forget_asset_markers(const std::filesystem::path& data);

}  // namespace tess::install

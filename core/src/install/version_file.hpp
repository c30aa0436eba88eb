#pragma once
// A game version's description: looked up in the vendor's version manifest, downloaded to
// shared/versions/<version>/<version>.json (kept byte for byte as served) and read from there. When the
// manifest cannot be fetched, the description saved by an earlier run stands in for it.

#include <filesystem>
#include <optional>
#include <string_view>

#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "install/version_records.hpp"
#include "net/client.hpp"

namespace tess::install {

// The first entry whose id is exactly the version (same bytes: no trimming, no case folding); null when
// there is none.
const VersionEntry* find_version(const VersionManifest& manifest, std::string_view version);

// The saved description, or none when the file cannot be read or does not parse (the latter with the
// warning "saved JSON is corrupt, ignoring it"). Never fails.
std::optional<VersionJson> load_saved_version_json(const std::filesystem::path& file);

// The version's description, fetched through the manifest (a saved file with the listed SHA-1 is not
// fetched again). A manifest that cannot be had, for whatever reason (cancellation included), falls back
// to the saved file with the warning "version manifest unreachable, using the saved version JSON"; without
// one the fetch's error stands. A manifest without the version gives `UnknownVersion`, and a failed
// download of the listed file its own error, whatever is saved.
Result<VersionJson> resolve_version_json(const net::NetContext& ctx, const std::filesystem::path& data,
                                         const endpoints::MojangEndpoints& endpoints, std::string_view version);

}  // namespace tess::install

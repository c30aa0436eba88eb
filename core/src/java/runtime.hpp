#pragma once
// The Java runtimes the game runs on, one folder per component under shared/java, laid out as the
// vendor's runtime manifest says: folders, files (executables made 0755) and symbolic links, none of them
// allowed outside the runtime folder. A ".version" marker holding the build's name is written once every
// file is in place, so a current runtime costs one index request and no hashing.

#include <filesystem>
#include <string_view>

#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "install/progress.hpp"
#include "net/client.hpp"
#include "platform/platform.hpp"

namespace tess::java {

using std::filesystem::path;

// shared/java/manifests/<component>.json: the component's manifest as downloaded.
Result<path> runtime_manifest_path(const path& data, std::string_view component);

// Makes the platform's build of the component complete and current and gives its java executable.
// `JavaUnavailable` when the platform has no runtime key or the index lists no build of the component for
// it. An index that cannot be fetched is no failure while an installed runtime (a readable marker and the
// executable) is there: it is used with the warning "JRE index unreachable, using the installed runtime".
Result<path> ensure_java_runtime(const net::NetContext& ctx, const path& data, const platform::Platform& platform,
                                 const endpoints::MojangEndpoints& endpoints, std::string_view component,
                                 const install::ProgressSink& progress);

// Whether `relative`, applied in a folder reached through `base` (whose every component counts as one level
// down), never climbs above where `base` starts. Roots and absolute paths never pass.
bool stays_inside(const path& base, const path& relative);

// The runtime folder joined with a manifest path; `InvalidData` for an empty path or one that leaves the
// folder, also through a symbolic link already on disk.
Result<path> runtime_path_inside(const path& runtime, std::string_view relative);

// Deletes the ".version" marker of every entry of shared/java, so the next install checks every runtime
// file again. A missing folder or marker is nothing to do.
Status forget_runtime_markers(const path& data);

}  // namespace tess::java

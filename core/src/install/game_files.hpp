#pragma once
// The vendor's part of an installation, in the order the page is told about it: the version description,
// the Java runtime, the client jar, the libraries with the logging configuration, and the assets. Files
// already in place with the expected hash are kept; the asset objects and the runtime are skipped as a
// whole while their markers match. What comes back is what a launch needs of those files, before the
// Fabric loader is merged in: the version file as read, and its library jars in the version file's order.

#include <filesystem>
#include <string_view>

#include "endpoints/endpoints.hpp"
#include "error/core_error.hpp"
#include "install/launch_description.hpp"
#include "install/progress.hpp"
#include "install/version_records.hpp"
#include "net/client.hpp"
#include "platform/platform.hpp"

namespace tess::install {

// Where and for what the files are installed.
struct InstallEnv {
  std::filesystem::path data_dir;
  platform::Platform platform;
  endpoints::MojangEndpoints endpoints;
};

// Reports the stages "resolving_version", "java", "client", "libraries" and "assets", each followed by
// the counts of its batch where it downloads one. The first failure ends the run with its error; what was
// completed stays and is only verified next time.
Result<PreparedVersion> install_game_files(const net::NetContext& ctx, const InstallEnv& env, std::string_view version,
                                     const ProgressSink& progress);

// Before a repair: deletes the asset and Java runtime markers, so the next install verifies every asset
// object and runtime file again (library jars and the client jar are verified on every run anyway).
Status forget_install_markers(const std::filesystem::path& data);

}  // namespace tess::install

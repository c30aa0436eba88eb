#pragma once
// What a launch needs of an installed mode: the version description with the Fabric loader merged in, the
// client jar, the Java executable, the class path and the logging configuration. An install hands it back
// at its end; a launch from a complete installation rebuilds it from the saved files.

#include <filesystem>
#include <optional>
#include <vector>

#include "install/version_records.hpp"

namespace tess::install {

struct PreparedVersion {
  // After the merge: `id` and `mainClass` are the loader profile's and the loader's arguments follow the
  // version's own; everything else is the version file's.
  VersionJson version;
  // shared/versions/<game version>/<game version>.jar, the vanilla jar whatever the merge did.
  std::filesystem::path client_jar;
  std::filesystem::path java;
  // Library jars: the loader's first, in its profile's order, then the version's own in their order, less
  // those a loader library replaces. The launch appends `client_jar`.
  std::vector<std::filesystem::path> classpath;
  std::optional<std::filesystem::path> logging_config;
};

}  // namespace tess::install

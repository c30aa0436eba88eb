#pragma once
// The files a game version needs on the classpath and beside it: the library jars its rules allow on this
// platform (only a library's main artifact; natives come as libraries of their own, selected by their
// rules) and the client logging configuration, with the downloads that put them in place.

#include <filesystem>
#include <optional>
#include <vector>

#include "error/core_error.hpp"
#include "install/version_records.hpp"
#include "net/download.hpp"
#include "platform/platform.hpp"

namespace tess::install {

struct VersionFiles {
  std::vector<std::filesystem::path> classpath;  // library jars in the order of the version file
  std::vector<net::DownloadItem> downloads;      // one per library jar, then the logging configuration
  std::optional<std::filesystem::path> logging_config;
};

// No file is read or written. `InvalidData` naming the value when a library path or the logging file's id
// would lead outside its folder.
Result<VersionFiles> collect_version_files(const std::filesystem::path& data, const platform::Platform& platform,
                                           const VersionJson& version);

}  // namespace tess::install

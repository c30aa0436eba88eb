/*
 * Walks the version's libraries in file order and keeps each one whose rules allow it on this
 * platform with default launch features and that has a main artifact. Each kept artifact becomes
 * both a classpath entry and a download. The client logging file, when the version has one, adds
 * one more download after them. A path that library_path or logging_config_path rejects ends the
 * whole walk with that error.
 */
#include "install/version_files.hpp"

#include "install/layout.hpp"
#include "routines/rules.hpp"

namespace tess::install {

Result<VersionFiles> collect_version_files(const std::filesystem::path& data, const platform::Platform& platform,
                                           const VersionJson& version) {
  VersionFiles files;
  // Libraries are chosen as for a player who is not in demo mode and has no custom resolution.
  const routines::LaunchFeatures features{};
  for (const Library& library : version.libraries) {
    if (!routines::rules_allow(library.rules, platform, features)) continue;
    // A library without downloads, or without an artifact in them, adds nothing, not even a
    // classpath entry.
    if (!library.downloads || !library.downloads->artifact) continue;
    const Artifact& artifact = *library.downloads->artifact;
    Result<std::filesystem::path> jar = library_path(data, artifact.path);
    if (!jar) return fail(jar.error());
    files.classpath.push_back(*jar);
    files.downloads.push_back(net::DownloadItem{artifact.url, *jar, artifact.sha1, artifact.size});
  }
  if (version.logging && version.logging->client) {
    const LoggingFile& file = version.logging->client->file;
    Result<std::filesystem::path> config = logging_config_path(data, file.id);
    if (!config) return fail(config.error());
    files.downloads.push_back(net::DownloadItem{file.url, *config, file.sha1, file.size});
    files.logging_config = *config;
  }
  return files;
}

}  // namespace tess::install

#include "mods/version_choice.hpp"

#include <algorithm>

namespace tess::mods {

void sort_newest_first(std::vector<ProjectVersion>& versions) {
  // Time stamps of one format sort by time as plain bytes; an empty (undated) text sorts below any other.
  std::stable_sort(versions.begin(), versions.end(), [](const ProjectVersion& a, const ProjectVersion& b) {
    return a.date_published > b.date_published;
  });
}

Result<VersionFile> primary_file(const ProjectVersion& version) {
  auto marked = std::find_if(version.files.begin(), version.files.end(), [](const VersionFile& f) { return f.primary; });
  if (marked != version.files.end()) return *marked;
  if (version.files.empty()) return fail(error::Mods{"version " + version.id + " has no file"});
  return version.files.front();
}

std::optional<ProjectVersion> first_release(const std::vector<ProjectVersion>& versions) {
  auto release = std::find_if(versions.begin(), versions.end(),
                              [](const ProjectVersion& v) { return v.version_type == "release"; });
  if (release == versions.end()) return std::nullopt;
  return *release;
}

}  // namespace tess::mods

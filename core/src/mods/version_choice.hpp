#pragma once
// The rules that choose among Modrinth versions and files: the order of a project's versions (newest
// publication first), the main file of a version and the newest release of a list.

#include <optional>
#include <vector>

#include "error/core_error.hpp"
#include "mods/modrinth_records.hpp"

namespace tess::mods {

// Sorts by `date_published` compared as text, larger first; stable, so equal dates keep the reply's order and
// undated versions go last. Nothing is filtered out.
void sort_newest_first(std::vector<ProjectVersion>& versions);

// The first file marked primary, else the first file; `Mods` "version {id} has no file" when it has none.
Result<VersionFile> primary_file(const ProjectVersion& version);

// The first version whose type is exactly "release"; over a list in version order, the newest release.
std::optional<ProjectVersion> first_release(const std::vector<ProjectVersion>& versions);

}  // namespace tess::mods

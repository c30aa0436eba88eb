#pragma once
// Folders that only their owner may enter. The launcher's own folders hold what other users of the
// machine must not read: its data, its log, the web view's storage and caches (cookies, the list of
// HTTPS hosts visited).

#include <filesystem>

#include "error/core_error.hpp"

namespace tess::fs {

// Takes every right of other users (group and others) away from `entry`, a link excepted; a right that
// cannot be taken away is only a warning.
void keep_to_owner(const std::filesystem::path& entry);

// Creates `folder` and its missing parents (`Io` naming it when that fails). When `folder` lets other
// users in, as an earlier version of the launcher or another umask left it, their rights are taken away
// from it and from every folder and file below it; links are neither changed nor followed.
Status make_private_folder(const std::filesystem::path& folder);

}  // namespace tess::fs

#pragma once
// Folders that only their owner may enter. The launcher's own folders hold what other users of the
// machine must not read: its data, its log, the web view's storage and caches (cookies, the list of
// HTTPS hosts visited).

#include <filesystem>

#include "error/core_error.hpp"

namespace tess::fs {

// Takes every right of other users (group and others) away from `entry`; a right that cannot be taken
// away is only a warning. A link is left as it is, and so is a file with other names (hard links), whose
// rights are those of every name, the ones outside the launcher's folders included.
void keep_to_owner(const std::filesystem::path& entry);

// The same for a folder that a link may stand for (a player who moved the data to another disk leaves a
// link in its place): the folder the link leads to is closed when it is the player's own.
void keep_folder_to_owner(const std::filesystem::path& folder);

// Creates `folder` and its missing parents (`Io` naming it when that fails). When `folder` (or the folder of
// the player's that a link in its place leads to) lets other users in, as an earlier version of the
// launcher or another umask left it, their rights are taken away from it and from every folder and file
// below it, once; links below it are neither changed nor followed.
Status make_private_folder(const std::filesystem::path& folder);

}  // namespace tess::fs

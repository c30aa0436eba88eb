#pragma once
// The mods the player already has elsewhere: the mods folders of the other launchers' game folders and of
// this launcher's other instances, each jar identified on Modrinth by its SHA-1 and sorted into those that
// can be installed for this mode (the page then installs them from Modrinth), those Modrinth knows without
// a suitable version, and a count of the unknown ones. Changes nothing; takes neither the slot nor a lock.
// Its Modrinth requests are the page's reads (after those of installs, plays and changes). Once `cancel` is,
// it answers "cancelled": its hashing stops after the jar under way and its requests at once.

#include <expected>
#include <string>
#include <vector>

#include "rt/cancel.hpp"
#include "shell/app.hpp"
#include "shell/command_errors.hpp"
#include "shell/result_views.hpp"

namespace tess::shell {

std::expected<std::vector<ModImportSource>, CommandError> mods_import_sources(App& app,
                                                                              const std::string& mode_id,
                                                                              const rt::CancelToken& cancel);

}  // namespace tess::shell

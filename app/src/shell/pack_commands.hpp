#pragma once
// The commands that bring game options and packs over from the player's other game folders: the offered
// options files and their copy into a mode's instance, the offered resource or shader packs and their
// import. They look at the game-operation slot but never take it; their file work runs where the
// dispatcher puts them, on the blocking pool.

#include <expected>
#include <string>
#include <vector>

#include "options/records.hpp"
#include "packs/records.hpp"
#include "shell/app.hpp"
#include "shell/command_errors.hpp"

namespace tess::shell {

// Any mode id is accepted: it only leaves that mode's own file out.
std::vector<options::OptionsSource> get_options_sources(App& app, const std::string& mode_id);
std::expected<void, CommandError> import_options(App& app, const std::string& mode_id, const std::string& path);

// While a game operation holds the slot, resource packs are listed without the game's pack format.
std::expected<std::vector<packs::PackSource>, CommandError> packs_sources(App& app, const std::string& mode_id,
                                                                          packs::PackKind kind);
std::expected<packs::PackImportResult, CommandError> packs_import(App& app, const std::string& mode_id,
                                                                  packs::PackKind kind,
                                                                  const std::vector<std::string>& paths);

}  // namespace tess::shell

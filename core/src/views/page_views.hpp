#pragma once
// Page answers that are more than one record written compactly: the catalog's modes in their page form,
// and the lists of offered options files and packs, whose paths the page shows as text. A path that is not
// UTF-8 fails the whole answer rather than reaching the page mangled.

#include <span>
#include <string>

#include "error/core_error.hpp"
#include "modes/records.hpp"
#include "options/records.hpp"
#include "packs/records.hpp"

namespace tess::views {

// The modes in the order given (the player's order is the caller's).
std::string modes_page(std::span<const modes::GameMode> modes);
Result<std::string> options_sources_page(std::span<const options::OptionsSource> sources);
Result<std::string> pack_sources_page(std::span<const packs::PackSource> sources);

}  // namespace tess::views

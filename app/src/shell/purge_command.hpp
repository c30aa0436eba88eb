#pragma once
// The page's "delete all my data": the core's purge of the data directory, then what only the running
// application can undo (its start-at-login entry, the folders the desktop keeps for it), and the end of
// the program shortly after the reply.

#include <expected>

#include "shell/app.hpp"
#include "shell/command_errors.hpp"

namespace tess::shell {

// Refused with the slot's conflict while a mode holds it (nothing is touched). Otherwise the install token
// is cancelled, everything is removed as far as it goes (leftovers are logged, not answered), and the
// program is asked to exit with code 0 about 400 ms later, leaving the reply time to reach the page.
std::expected<void, CommandError> purge_data(App& app);

// Whether the program was started as the one-shot purge: an argument after the program path (`argv` as
// main receives it) is "--purge-data" exactly, with no prefix match, no value and no other letter case.
// The program path itself is never compared.
bool purge_mode_requested(int argc, const char* const* argv);

}  // namespace tess::shell

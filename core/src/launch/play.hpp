#pragma once
// The play task: one launch of a mode carried from the last checks to a running game. It obtains who the
// game runs as (renewing a Microsoft game token when it runs short), holds the mode's instance lock while
// it decides between the saved install and the install pipeline and starts the game, seeds the game
// options, starts the game under supervision and records it in running.json. Registering the game with the
// shell, the game states and the failure log are the shell's: on an error nothing keeps running, nothing
// is recorded and no "finished" progress was sent.

#include <cstdint>
#include <memory>

#include "accounts/records.hpp"
#include "accounts/signin_clock.hpp"
#include "error/core_error.hpp"
#include "install/progress.hpp"
#include "launch/game_events.hpp"
#include "launch/supervision.hpp"
#include "modes/records.hpp"

namespace tess::launcher {
class Launcher;
}

namespace tess::launch {

// `Launch` "mode {id} is not open yet" before anything else; `Account` "mode {id} does not accept {kind}
// accounts"; the token renewal's error (the token is checked before the install and again after it); the
// saved-install check's, the pipeline's, the options seeding's, the command line's or the start's error. A
// complete saved install without a mods.pending marker starts without any network request; with the
// marker, a failed pipeline only warns and the saved install starts, but a cancelled one ends the play.
Result<std::unique_ptr<TrackedGame>> play_mode(launcher::Launcher& launcher, const modes::GameMode& mode,
                                               const accounts::Account& account, std::uint32_t heap_mb,
                                               const install::ProgressSink& progress, GameEventSink events,
                                               const accounts::Clock& clock = accounts::system_clock());

}  // namespace tess::launch

#pragma once
// What the shell asks of the game side of the core: the play task, the install and repair runners, the
// running-game record and its take-over, and the crash summary. The game's output and exit come back
// through a game-event sink that the shell makes per game; installation progress through a progress sink
// per operation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "accounts/records.hpp"
#include "error/core_error.hpp"
#include "install/progress.hpp"
#include "launch/records.hpp"
#include "modes/records.hpp"
#include "shell/game_slot.hpp"

namespace tess::shell {

struct GameEvent {
  struct Stdout {
    std::string line;
  };
  struct Stderr {
    std::string line;
  };
  struct Exit {
    std::optional<std::int32_t> code;
  };
  std::variant<Stdout, Stderr, Exit> value;
};

// Called from the game's output readers and its supervisor, possibly at the same time.
using GameEventSink = std::function<void(const GameEvent&)>;

// A game taken over at start-up that nothing watches (its take-over had no thread or descriptor left):
// whoever holds it looks for its end now and then. Its stop reaches the process by its id and recorded
// start time.
class UnwatchedGame : public TrackedGame {
 public:
  // Once its process has ended, reports the exit (without code) through the game's sink, once; true from
  // then on.
  virtual bool report_if_ended() = 0;
};

class GameServices {
 public:
  virtual ~GameServices() = default;

  // Installs or reuses the mode's instance, starts the game with its supervision reporting to `events`,
  // and records it in running.json.
  virtual Result<std::shared_ptr<TrackedGame>> play_mode(const modes::GameMode& mode, const accounts::Account& account,
                                                         std::uint32_t heap_mb, install::ProgressSink progress,
                                                         GameEventSink events) = 0;
  // Both hold the mode's instance lock for the whole run and never report "finished".
  virtual Status run_install_guarded(const modes::GameMode& mode, install::ProgressSink progress) = 0;
  virtual Status run_repair_guarded(const modes::GameMode& mode, install::ProgressSink progress) = 0;

  // running.json, none when missing or unreadable.
  virtual std::optional<launch::RunningGame> load_running_game() = 0;
  // The recorded game when its process still runs (now supervised, reporting to `events`); none otherwise,
  // and the record is deleted. A running game that cannot be supervised is an error, its record kept.
  virtual Result<std::shared_ptr<TrackedGame>> reattach_game(const launch::RunningGame& game,
                                                             GameEventSink events) = 0;
  // The recorded game, found running, that `reattach_game` could not supervise; its end goes to `events`.
  virtual std::shared_ptr<UnwatchedGame> unwatched_game(const launch::RunningGame& game, GameEventSink events) = 0;

  // Never empty: the cause found in the error output, else a text naming the exit code or its absence.
  virtual std::string crash_summary(const std::vector<std::string>& stderr_lines,
                                    std::optional<std::int32_t> exit_code) = 0;
};

}  // namespace tess::shell

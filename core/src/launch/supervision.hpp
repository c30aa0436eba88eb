#pragma once
// Starting the game and watching it to its end. A started game gets two output pumps (one per stream) and
// a supervisor, each on a thread of its own that lives as long as the game; a game taken over from an
// earlier run of the launcher gets only a supervisor, which sees no output and cannot learn the exit code.
// Everything reaches the shell through the game's `GameWatch`, which on the exit also deletes running.json
// and adds the playtime to the instance record.
//
// The shell holds the `TrackedGame`: `stop()` ends the game, `open_gate()` lets its exit report through
// once the shell has registered the game, so the exit can never be reported before the game is shown as
// running. Dropping the handle without registering counts as both a stop and an open gate.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "error/core_error.hpp"
#include "launch/command.hpp"
#include "launch/game_events.hpp"
#include "launch/records.hpp"
#include "platform/process.hpp"

namespace tess::launch {

// The shared context of one game, itself the game's event sink.
class GameWatch {
 public:
  GameWatch(std::filesystem::path data_dir, std::string mode_id, GameEventSink sink, std::uint64_t started_ms);

  // Lines go on to the shell's sink; the exit first deletes running.json and adds the time played since
  // `started_ms` to the mode's instance record (a failure only warns), then goes on.
  void operator()(const GameEvent& event) const;

  const std::string& mode_id() const { return mode_id_; }
  std::uint64_t started_ms() const { return started_ms_; }

 private:
  std::filesystem::path data_dir_;
  std::string mode_id_;
  GameEventSink sink_;
  std::uint64_t started_ms_;
};

std::shared_ptr<GameWatch> new_game_watch(std::filesystem::path data_dir, std::string mode_id, GameEventSink sink,
                                          std::uint64_t started_ms);

class TrackedGame {
 public:
  using Signal = std::shared_ptr<platform::Wakeup>;

  TrackedGame(std::uint32_t pid, std::shared_ptr<GameWatch> watch, Signal stop, Signal gate);
  ~TrackedGame();
  TrackedGame(const TrackedGame&) = delete;
  TrackedGame& operator=(const TrackedGame&) = delete;

  std::uint32_t pid() const { return pid_; }
  const std::shared_ptr<GameWatch>& watch() const { return watch_; }

  // Ends the game; the exit is reported as any other. Only the first call does anything.
  void stop();
  // Lets the exit report through; called once the shell has registered the game.
  void open_gate();
  // Lets the game outlive this handle untouched: for a launcher that quits while the game runs (the next
  // run takes it over). Without it, dropping the handle would stop the game.
  void leave_running();

 private:
  std::uint32_t pid_;
  std::shared_ptr<GameWatch> watch_;
  std::mutex stop_mutex_;
  Signal stop_;
  std::mutex gate_mutex_;  // "tracked gate"
  Signal gate_;
};

// Creates the working folder and starts the command's program without a terminal, its output piped to the
// pumps, then starts the supervisor. `Io` for the working folder; `Antivirus` naming the program when it
// cannot be found; `Launch` "cannot start {program}: {error}" for any other start failure.
Result<std::unique_ptr<TrackedGame>> spawn_game(const LaunchCommand& command, std::shared_ptr<GameWatch> watch);

// The error of a program that could not be started, from the system's error number.
CoreError spawn_error(const std::filesystem::path& program, int os_code);

// Writes running.json for a game just started, so that a later launcher run can take it over. Nothing is
// written when the process is already gone; a failed write only warns: the game runs on regardless.
void record_running_game(const std::filesystem::path& data_dir, const TrackedGame& game);

// Takes over the game of an earlier launcher run when the recorded process still runs with its recorded
// start time; the playtime then counts from the recorded start. Otherwise running.json is deleted and the
// answer is none (an id now used by another program is never touched). A game found running that cannot
// be watched (no descriptor or thread left) is the `Launch` error: it still runs, so its record stays.
Result<std::unique_ptr<TrackedGame>> reattach_game(const std::filesystem::path& data_dir, const RunningGame& record,
                                                   GameEventSink sink);

}  // namespace tess::launch

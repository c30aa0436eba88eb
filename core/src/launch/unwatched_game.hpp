#pragma once
// A game of an earlier launcher run found running when its take-over had no thread or descriptor left to
// watch it with. Nothing waits on its end: its holder asks now and then whether it has come, and each look
// costs no descriptor kept in between. The end is reported as a taken-over game's, without exit code,
// through the game's `GameWatch` (running.json deleted, the playtime since the recorded start added), and
// only once the holder has registered the game.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "launch/game_events.hpp"
#include "launch/records.hpp"
#include "launch/supervision.hpp"

namespace tess::launch {

class UnwatchedGame {
 public:
  UnwatchedGame(const std::filesystem::path& data_dir, RunningGame record, GameEventSink sink);
  UnwatchedGame(const UnwatchedGame&) = delete;
  UnwatchedGame& operator=(const UnwatchedGame&) = delete;

  // Lets the end be reported from now on; called once the shell has registered the game.
  void open_gate();
  // Once the gate is open and the process has ended (or its id went to a program started at another
  // time): reports the exit, once, and answers true then and ever after. A process that cannot be looked
  // at still runs. Looks of several threads take turns, so a true answer means the end was reported.
  bool report_if_ended();
  // Ends the process while it still has its recorded start time; the next look reports the end.
  void stop() const;

 private:
  RunningGame record_;
  std::shared_ptr<GameWatch> watch_;
  std::atomic<bool> gate_open_{false};
  std::mutex look_mutex_;
  bool reported_ = false;  // guarded by `look_mutex_`
};

}  // namespace tess::launch

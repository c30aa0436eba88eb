#include "launch/unwatched_game.hpp"

#include "platform/process.hpp"

namespace tess::launch {

UnwatchedGame::UnwatchedGame(const std::filesystem::path& data_dir, RunningGame record, GameEventSink sink)
    : record_(std::move(record)),
      watch_(new_game_watch(data_dir, record_.mode_id, std::move(sink), record_.started_ms)) {}

void UnwatchedGame::open_gate() { gate_open_.store(true); }

bool UnwatchedGame::report_if_ended() {
  std::lock_guard lock(look_mutex_);
  if (reported_) return true;
  if (!gate_open_.load() || !platform::matching_process_ended(record_.pid, record_.process_start)) return false;
  (*watch_)(GameEvent{Exited{std::nullopt}});
  reported_ = true;
  return true;
}

void UnwatchedGame::stop() const {
  // Through a handle bound to the process, opened only while its start time is the recorded one: a kill
  // can never reach a program that took over the id.
  if (const auto process = platform::open_matching_process(record_.pid, record_.process_start)) process->kill();
}

}  // namespace tess::launch

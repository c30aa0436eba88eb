#pragma once
// What a page of the launcher is told once it listens to the events (it then asks for the game state), so
// that a page loaded late (a start into the tray shows the window, or loads the page for a release, long
// after) shows what a page loaded at start would show now: the last state of a game operation (a crash or a
// failed install is shown until the next operation) with the progress of one under way, the background
// update under way with its progress, and each mode whose last background update failed. Every game state
// and progress event the shell sends keeps it current. The rest (modes, accounts, settings, a game
// running) the page reads itself when it starts.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "install/progress.hpp"
#include "shell/game_state.hpp"

namespace tess::shell {

class PageRecap {
 public:
  struct Event {
    std::string_view name;
    std::string payload;
    friend bool operator==(const Event&, const Event&) = default;
  };

  void game_state(const GameStatePayload& payload);
  void progress(const install::InstallProgress& progress, bool background, const std::string& payload);

  // The events that tell it, in the order a page that heard them all would have heard them.
  std::vector<Event> events() const;

 private:
  // The progress of one operation: its current stage and the last count since.
  struct Progress {
    std::optional<std::string> stage;
    std::optional<std::string> since;
  };

  mutable std::mutex mutex_;
  std::optional<std::string> game_;    // the last game operation's state, as the page needs it
  bool game_busy_ = false;             // that operation installs, updates or verifies
  Progress game_progress_;             // while it does
  std::optional<std::string> update_;  // the background update under way
  Progress update_progress_;
  std::map<std::string, std::string> failed_updates_;  // by mode: the stop that carried the failure
};

}  // namespace tess::shell

#pragma once
// The one game operation of the whole application: idle, busy (an installation, update, verification or
// launch preparation of one mode) or running (a supervised game). Game commands claim it, the game's exit
// releases it, and every command that must not run beside a game operation asks it first and names the
// mode that holds it. Each operation holds the slot's mutex only for its own short step.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tess::shell {

// The shell's hold on a running game, given by the launch side.
class TrackedGame {
 public:
  virtual ~TrackedGame() = default;
  // Lets the game's supervisor report its exit from now on; fired once.
  virtual void open_gate() = 0;
  // Asks the supervisor to end the game; only the first call does anything.
  virtual void request_stop() = 0;
};

// Set only by stop_game: an exit after it is no crash.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct GameExit {
  std::optional<std::int32_t> code;
  std::optional<std::string> summary;
  friend bool operator==(const GameExit&, const GameExit&) = default;
};

struct ActivityConflict {
  enum class Kind { Busy, Running };
  Kind kind{};
  std::string mode_id;  // the mode holding the slot
  friend bool operator==(const ActivityConflict&, const ActivityConflict&) = default;
};

enum class ExitRecord { WasRunning, Deferred, NothingRunning };

class GameSlot {
 public:
  std::optional<ActivityConflict> activity_conflict() const;
  // Idle becomes busy with the mode; otherwise the slot stays as it is and its conflict is the answer.
  std::expected<void, ActivityConflict> try_begin_activity(const std::string& mode_id);
  std::optional<std::string> busy_mode() const;
  std::optional<std::string> running_mode() const;
  // Ends a claim that produced no running game; a stored exit is dropped.
  void clear_activity();
  std::optional<std::pair<std::shared_ptr<TrackedGame>, StopFlag>> running_stop_handles() const;
  // Called while busy for the game's mode. Running from now on (the game's gate opened under the slot's
  // lock, so its exit report finds it running), or idle again with the exit reported before this call.
  std::optional<GameExit> register_running_game(std::shared_ptr<TrackedGame> game, StopFlag stop);
  ExitRecord record_game_exit(std::optional<std::int32_t> code, std::optional<std::string> summary);

 private:
  struct Idle {};
  struct Busy {
    std::string mode_id;
    std::optional<GameExit> exit;
  };
  struct Running {
    std::string mode_id;
    std::shared_ptr<TrackedGame> game;
    StopFlag stop;
  };

  mutable std::mutex mutex_;
  std::variant<Idle, Busy, Running> activity_;
};

}  // namespace tess::shell

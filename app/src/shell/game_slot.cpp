/*
 * Keeps the slot as a variant under one mutex. try_begin_activity moves it from Idle to Busy,
 * register_running_game from Busy to Running, and record_game_exit or clear_activity back to Idle.
 * A game that exits before it is registered leaves its exit stored in Busy, and
 * register_running_game hands that exit back instead of going Running. Old states are moved into a
 * local declared before the lock guard, so they are destroyed after the mutex is released.
 */
#include "shell/game_slot.hpp"

namespace tess::shell {

std::optional<ActivityConflict> GameSlot::activity_conflict() const {
  std::lock_guard lock(mutex_);
  if (const auto* busy = std::get_if<Busy>(&activity_)) {
    return ActivityConflict{ActivityConflict::Kind::Busy, busy->mode_id};
  }
  if (const auto* running = std::get_if<Running>(&activity_)) {
    return ActivityConflict{ActivityConflict::Kind::Running, running->mode_id};
  }
  return std::nullopt;
}

std::expected<void, ActivityConflict> GameSlot::try_begin_activity(const std::string& mode_id) {
  std::lock_guard lock(mutex_);
  // Busy is checked before Running; both refuse, and only Idle is claimed.
  if (const auto* busy = std::get_if<Busy>(&activity_)) {
    return std::unexpected(ActivityConflict{ActivityConflict::Kind::Busy, busy->mode_id});
  }
  if (const auto* running = std::get_if<Running>(&activity_)) {
    return std::unexpected(ActivityConflict{ActivityConflict::Kind::Running, running->mode_id});
  }
  activity_ = Busy{mode_id, std::nullopt};
  return {};
}

std::optional<std::string> GameSlot::busy_mode() const {
  std::lock_guard lock(mutex_);
  if (const auto* busy = std::get_if<Busy>(&activity_)) return busy->mode_id;
  return std::nullopt;
}

std::optional<std::string> GameSlot::running_mode() const {
  std::lock_guard lock(mutex_);
  if (const auto* running = std::get_if<Running>(&activity_)) return running->mode_id;
  return std::nullopt;
}

void GameSlot::clear_activity() {
  std::variant<Idle, Busy, Running> released;  // let go of the game outside the lock
  std::lock_guard lock(mutex_);
  released = std::exchange(activity_, Idle{});
}

std::optional<std::pair<std::shared_ptr<TrackedGame>, StopFlag>> GameSlot::running_stop_handles() const {
  std::lock_guard lock(mutex_);
  // Returns copies of the handle and the flag, so the caller can stop the game after the lock is
  // gone.
  if (const auto* running = std::get_if<Running>(&activity_)) return std::pair{running->game, running->stop};
  return std::nullopt;
}

std::optional<GameExit> GameSlot::register_running_game(std::shared_ptr<TrackedGame> game, StopFlag stop) {
  std::lock_guard lock(mutex_);
  auto* busy = std::get_if<Busy>(&activity_);
  if (busy == nullptr) return std::nullopt;  // never claimed for this game: nothing to register
  // The exit was recorded as Deferred while busy, so it is handed back and the slot goes idle
  // without keeping the game.
  if (busy->exit) {
    std::optional<GameExit> exit = std::move(busy->exit);
    activity_ = Idle{};
    return exit;
  }
  // The reference is taken before `game` is moved into Running, which leaves that pointer empty.
  TrackedGame& gate = *game;
  activity_ = Running{std::move(busy->mode_id), std::move(game), std::move(stop)};
  gate.open_gate();
  return std::nullopt;
}

ExitRecord GameSlot::record_game_exit(std::optional<std::int32_t> code, std::optional<std::string> summary) {
  std::variant<Idle, Busy, Running> released;
  std::lock_guard lock(mutex_);
  if (std::holds_alternative<Running>(activity_)) {
    released = std::exchange(activity_, Idle{});
    return ExitRecord::WasRunning;
  }
  if (auto* busy = std::get_if<Busy>(&activity_)) {
    busy->exit = GameExit{code, std::move(summary)};
    return ExitRecord::Deferred;
  }
  return ExitRecord::NothingRunning;
}

}  // namespace tess::shell

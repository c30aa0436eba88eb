#pragma once
// The application state: built once at start-up, shared by every command, task and window hook until the
// process ends. It owns the core's launcher state, the accounts and settings read from disk, the presence
// input, the game-operation slot, the Microsoft sign-in attempts, the bookkeeping of the two background
// passes, what a page is told when it loads and the memory budget measured at start. Its mutexes are held only for short copy-in or copy-out
// sections (the commands that save the settings or the accounts hold theirs across the write), never two
// at once.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "accounts/accounts_store.hpp"
#include "config/memory.hpp"
#include "config/settings.hpp"
#include "error/core_error.hpp"
#include "launcher/launcher.hpp"
#include "shell/game_slot.hpp"
#include "shell/ms_login_attempts.hpp"
#include "shell/page_recap.hpp"
#include "shell/presence_input.hpp"

namespace tess::shell {

// A value behind its own mutex. `with` runs a short section under the lock and returns its result.
template <class T> class Locked {
 public:
  explicit Locked(T value) : value_(std::move(value)) {}
  template <class F> auto with(F fn) -> decltype(fn(std::declval<T&>())) {
    std::lock_guard lock(mutex_);
    return fn(value_);
  }
  // For core operations that take the lock themselves around their own work.
  std::mutex& mutex() { return mutex_; }
  T& unguarded() { return value_; }

 private:
  std::mutex mutex_;
  T value_;
};

// A background pass that runs alone: a pass that finds one running returns at once. The end of the latest
// pass tells whether it is stale.
class PassClock {
 public:
  using Clock = std::chrono::steady_clock;

  // False when a pass is already running.
  bool try_start() { return !running_.exchange(true); }
  // Records the end of the pass now and lets the next one start.
  void finish();
  // No pass has ended yet, or the latest ended `age` or longer ago.
  bool stale(Clock::duration age) const;

 private:
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> last_;
};

class AppState {
 public:
  // Accounts, settings (and the presence's enabled flag from them), memory budget, launcher state; the
  // first failure is returned unchanged.
  static Result<std::unique_ptr<AppState>> open(const std::filesystem::path& data_dir, PresenceSender presence,
                                                launcher::LauncherSettings settings = {});

  std::unique_ptr<launcher::Launcher> launcher;
  PresenceSender presence;
  Locked<accounts::AccountsStore> accounts;
  Locked<config::SettingsStore> settings;
  GameSlot slot;
  MsLoginAttempts ms_login;
  PassClock updates;
  PassClock catalog_refresh;
  PageRecap recap;
  const config::MemoryBudget memory;

  AppState(std::unique_ptr<launcher::Launcher> launcher_state, PresenceSender presence_input, accounts::AccountsStore accounts,
           config::SettingsStore settings, config::MemoryBudget memory);
};

}  // namespace tess::shell

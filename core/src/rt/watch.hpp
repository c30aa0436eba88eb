#pragma once
// A watched value: one side sets it, any number of receivers read the latest value and wait for the next
// change. Only the latest value is kept; a receiver that was slow sees one change, not every step. Closing
// the value (when its owner goes) wakes every waiter for good.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "rt/cancel.hpp"

namespace tess::rt {

enum class WatchWait { Changed, Closed, Cancelled, TimedOut };

template <class T> class Watch {
  struct State {
    std::mutex mutex;
    std::condition_variable_any cv;
    T value;
    std::uint64_t version = 0;
    bool closed = false;
  };

 public:
  // Sees changes made after it was taken (or after its last wait), never older ones.
  class Receiver {
   public:
    T get() const {
      std::lock_guard lock(state_->mutex);
      return state_->value;
    }

    // Waits for a value newer than the last one this receiver saw, marking it seen.
    WatchWait changed(const CancelToken& token,
                      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
      std::unique_lock lock(state_->mutex);
      const bool woke = token.wait_until(lock, state_->cv, deadline,
                                         [&] { return state_->version != seen_ || state_->closed; });
      if (state_->version != seen_) {
        seen_ = state_->version;
        return WatchWait::Changed;
      }
      if (state_->closed) return WatchWait::Closed;
      if (!woke && token.is_cancelled()) return WatchWait::Cancelled;
      return WatchWait::TimedOut;
    }

   private:
    friend class Watch;
    Receiver(std::shared_ptr<State> state, std::uint64_t seen) : state_(std::move(state)), seen_(seen) {}
    std::shared_ptr<State> state_;
    std::uint64_t seen_;
  };

  explicit Watch(T initial) : state_(std::make_shared<State>()) { state_->value = std::move(initial); }

  void set(T value) {
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(value);
      ++state_->version;
    }
    state_->cv.notify_all();
  }

  // Changes the value in place; receivers are woken only when `fn` returns true.
  template <class F> void modify(F fn) {
    bool changed;
    {
      std::lock_guard lock(state_->mutex);
      changed = fn(state_->value);
      if (changed) ++state_->version;
    }
    if (changed) state_->cv.notify_all();
  }

  T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  void close() {
    {
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
    }
    state_->cv.notify_all();
  }

  Receiver subscribe() const {
    std::lock_guard lock(state_->mutex);
    return Receiver(state_, state_->version);
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tess::rt

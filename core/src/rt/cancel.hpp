#pragma once
// Cooperative cancellation for the core's synchronous work on worker threads. A token is cancelled once
// and stays so; child tokens follow their parent but can also be cancelled alone. Every wait that core code
// makes is either bounded or raced against a token through the waits below, so nothing blocks past a cancel.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace tess::rt {

// Runs a callback once when its token is cancelled (at once when it already is). Destroying it unregisters
// the callback, waiting for a run already under way on another thread.
class CancelCallback {
 public:
  CancelCallback(std::stop_token token, std::function<void()> fn) : inner_(std::move(token), std::move(fn)) {}
  CancelCallback(const CancelCallback&) = delete;
  CancelCallback& operator=(const CancelCallback&) = delete;

 private:
  std::stop_callback<std::function<void()>> inner_;
};

class CancelToken {
 public:
  // A fresh token that nothing has cancelled.
  CancelToken();

  void cancel() const;
  bool is_cancelled() const;

  // A token cancelled together with this one (or on its own, without touching this one).
  CancelToken child() const;

  // Registers a callback for the moment of cancellation.
  [[nodiscard]] std::unique_ptr<CancelCallback> on_cancel(std::function<void()> fn) const;

  // Sleeps for the duration unless cancelled first. True when the full time passed, false when cancelled.
  bool sleep_for(std::chrono::steady_clock::duration d) const;
  bool sleep_until(std::chrono::steady_clock::time_point deadline) const;

  // Waits on `cv` until `ready()` holds, the token is cancelled or the deadline passes; `lock` holds the
  // mutex that guards what `ready` reads. Returns what `ready()` gives at the end.
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                  std::chrono::steady_clock::time_point deadline, const std::function<bool()>& ready) const;

  std::stop_token stop_token() const;

 private:
  struct State;
  explicit CancelToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tess::rt

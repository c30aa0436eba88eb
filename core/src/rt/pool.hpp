#pragma once
// Worker threads for the core's synchronous work. The application owns two pools: the task pool (one thread
// per core) for ordinary commands, and the blocking pool (many threads, grown on demand) for work that
// sits on files or waits on the outside world, so such work never starves the task pool. At shutdown a
// pool is closed: what is queued is dropped, and what runs is waited for, within a deadline.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "rt/cancel.hpp"

namespace tess::rt {

// A task that ended by throwing instead of returning.
struct JoinError {
  std::string message;
};

namespace detail {
template <class T> struct TaskSlot {
  std::mutex mutex;
  std::condition_variable_any done_cv;
  std::optional<std::expected<T, JoinError>> result;

  void set(std::expected<T, JoinError> value) {
    std::lock_guard lock(mutex);
    if (!result) result = std::move(value);
    done_cv.notify_all();
  }
};

// Gives a task that a closed pool dropped, before it ran, its error; otherwise nothing.
template <class T> class DropGuard {
 public:
  explicit DropGuard(std::shared_ptr<TaskSlot<T>> slot) : slot_(std::move(slot)) {}
  DropGuard(DropGuard&&) noexcept = default;
  DropGuard& operator=(DropGuard&&) noexcept = default;
  ~DropGuard() {
    if (slot_) slot_->set(std::unexpected(JoinError{"the task was dropped at shutdown"}));
  }
  TaskSlot<T>& slot() const { return *slot_; }
  void release() { slot_.reset(); }

 private:
  std::shared_ptr<TaskSlot<T>> slot_;
};

std::string describe_current_exception();
}  // namespace detail

// The handle on a spawned task's result.
template <class T> class Task {
 public:
  explicit Task(std::shared_ptr<detail::TaskSlot<T>> slot) : slot_(std::move(slot)) {}

  // Waits for the task to end and takes its result (once).
  std::expected<T, JoinError> join() {
    std::unique_lock lock(slot_->mutex);
    slot_->done_cv.wait(lock, [&] { return slot_->result.has_value(); });
    return std::move(*slot_->result);
  }

  // Waits for the task to end unless the token is cancelled first; true when it has ended.
  bool wait(const CancelToken& token) {
    std::unique_lock lock(slot_->mutex);
    return token.wait_until(lock, slot_->done_cv, std::chrono::steady_clock::time_point::max(),
                            [&] { return slot_->result.has_value(); });
  }

 private:
  std::shared_ptr<detail::TaskSlot<T>> slot_;
};

class ThreadPool {
 public:
  // Threads are started as work arrives, up to `max_threads`, and live until the pool goes.
  explicit ThreadPool(std::size_t max_threads);
  // Runs every job still queued (none once closed), then joins the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Runs `job` on a thread of the pool; its exceptions are the job's own business. A closed pool drops
  // the job at once.
  void post(std::move_only_function<void()> job);

  // Runs `fn` on a thread of the pool; its value (or the text of what it threw) is given by the handle. A
  // task dropped by a closed pool ends with a `JoinError`.
  template <class F> auto spawn(F fn) -> Task<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto slot = std::make_shared<detail::TaskSlot<T>>();
    post([guard = detail::DropGuard<T>(slot), fn = std::move(fn)]() mutable {
      std::optional<std::expected<T, JoinError>> result;
      try {
        if constexpr (std::is_void_v<T>) {
          fn();
          result.emplace();
        } else {
          result.emplace(fn());
        }
      } catch (...) {
        result.emplace(std::unexpected(JoinError{detail::describe_current_exception()}));
      }
      guard.slot().set(std::move(*result));
      guard.release();
    });
    return Task<T>(std::move(slot));
  }

  // Drops every queued job and every job posted from now on; jobs already running go on. Never waits.
  void close();
  // Takes the jobs posted from now on again.
  void reopen();
  // Waits until no job of the pool runs, except the caller's own when it is one of the pool's jobs; false
  // when some still ran at the deadline.
  bool wait_idle(std::chrono::steady_clock::time_point deadline);

  std::size_t max_threads() const { return max_threads_; }

 private:
  void run_worker();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  std::condition_variable idle_cv_;
  bool closed_ = false;
  bool stopping_ = false;
};

// The two pools of the application.
std::size_t task_pool_threads();
inline constexpr std::size_t kBlockingPoolThreads = 64;

}  // namespace tess::rt

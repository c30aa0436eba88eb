#include "rt/pool.hpp"

#include <algorithm>

namespace tess::rt {

namespace {
// The pool whose job the current thread runs, if any.
thread_local const ThreadPool* current_pool = nullptr;
}  // namespace

namespace detail {
std::string describe_current_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "task ended with an unknown exception";
  }
}
}  // namespace detail

ThreadPool::ThreadPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(1, max_threads)) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::move_only_function<void()> job) {
  {
    std::unique_lock lock(mutex_);
    if (closed_) {
      lock.unlock();
      job = nullptr;  // destroyed outside the lock: its captures may post or answer
      return;
    }
    queue_.push_back(std::move(job));
    // A new thread only when no idle one will pick the job up.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { run_worker(); });
    }
  }
  cv_.notify_one();
}

void ThreadPool::close() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  dropped.clear();
}

void ThreadPool::reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

bool ThreadPool::wait_idle(std::chrono::steady_clock::time_point deadline) {
  const std::size_t own = current_pool == this ? 1 : 0;
  std::unique_lock lock(mutex_);
  return idle_cv_.wait_until(lock, deadline, [&] { return running_ <= own; });
}

void ThreadPool::run_worker() {
  current_pool = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    job();
    job = nullptr;  // its captures go before the job counts as ended
    lock.lock();
    --running_;
    idle_cv_.notify_all();
  }
}

std::size_t task_pool_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace tess::rt

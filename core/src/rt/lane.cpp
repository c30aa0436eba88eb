#include "rt/lane.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace tess::rt {

Lane::Lane(ThreadPool& pool, std::size_t at_once)
    : pool_(pool), at_once_(std::max<std::size_t>(1, at_once)) {}

void Lane::post(std::move_only_function<void()> job, CancelToken cancel) {
  {
    std::unique_lock lock(mutex_);
    if (closed_) {
      lock.unlock();
      job = nullptr;  // destroyed outside the lock: its captures may answer
      return;
    }
    if (running_ >= at_once_) {
      waiting_.push_back({std::move(job), std::move(cancel)});
      return;
    }
    ++running_;
  }
  start(std::move(job), true);
}

void Lane::release_cancelled() {
  std::vector<std::move_only_function<void()>> released;
  {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (!it->cancel.is_cancelled()) {
        ++it;
        continue;
      }
      released.push_back(std::move(it->job));
      it = waiting_.erase(it);
    }
  }
  for (auto& job : released) start(std::move(job), false);
}

void Lane::close() {
  std::deque<Waiting> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(waiting_);
  }
}

void Lane::reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

std::size_t Lane::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t Lane::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

Lane::Turn::~Turn() {
  if (lane_ != nullptr) lane_->finished();
}

void Lane::start(std::move_only_function<void()> job, bool counted) {
  // The turn ends as the pool lets the job go: once it has run (or thrown, which the pool leaves to it), or
  // unrun when the pool was closed first.
  pool_.post([turn = Turn(counted ? this : nullptr), job = std::move(job)]() mutable { job(); });
}

void Lane::finished() {
  std::move_only_function<void()> next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      --running_;
      return;
    }
    next = std::move(waiting_.front().job);
    waiting_.pop_front();
  }
  start(std::move(next), true);
}

}  // namespace tess::rt

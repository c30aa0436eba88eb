#pragma once
// A lane onto a pool: its jobs run on the pool at most a set number at once, in the order they came, and
// the others wait in the lane's own queue without holding a thread of the pool. So a kind of work that may
// wait long on one peer (the page's Modrinth reads) can never take the threads that other work needs,
// however many of its jobs come. A waiting job whose token is cancelled need not wait for its turn: once
// the lane is told, it goes to the pool at once and ends there as its token says.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "rt/cancel.hpp"
#include "rt/pool.hpp"

namespace tess::rt {

class Lane {
 public:
  Lane(ThreadPool& pool, std::size_t at_once);
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  // Runs `job` on the pool now when fewer than `at_once` of the lane's jobs run, else once its turn comes.
  // The job is dropped, unrun, when the lane or the pool is closed first.
  void post(std::move_only_function<void()> job, CancelToken cancel);
  // Sends every waiting job whose token is cancelled to the pool at once, outside the lane's count.
  void release_cancelled();
  // Drops every waiting job and every job posted from now on.
  void close();
  // Takes the jobs posted from now on again.
  void reopen();

  // The lane's jobs that run, and those that wait.
  std::size_t running() const;
  std::size_t waiting() const;

 private:
  struct Waiting {
    std::move_only_function<void()> job;
    CancelToken cancel;
  };

  // A counted job's hold on the lane: the next waiting job starts as it goes.
  class Turn {
   public:
    explicit Turn(Lane* lane) : lane_(lane) {}
    Turn(Turn&& other) noexcept : lane_(std::exchange(other.lane_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    Lane* lane_;
  };

  // Posts the job to the pool; when it counts, the next waiting job starts as it ends.
  void start(std::move_only_function<void()> job, bool counted);
  void finished();

  ThreadPool& pool_;
  const std::size_t at_once_;
  mutable std::mutex mutex_;
  std::deque<Waiting> waiting_;
  std::size_t running_ = 0;
  bool closed_ = false;
};

}  // namespace tess::rt

#pragma once
// Where the shell's work runs besides the event loop: the task pool (the page's commands that wait on
// nothing outside the process) and the blocking pool (file work of commands, and every long wait: commands
// that wait on a network service, installs, plays, lock waits, the sign-in poll, the background passes,
// the console feed). The page's Modrinth reads reach the blocking pool through a lane of their own, no more
// of them at once than they may hold Modrinth permits: the others wait for their turn without a thread, so
// no number of them, however slowly Modrinth answers, takes the threads of the other commands. Threads that
// are not the runtime's own but use the application (a game's watch) do so through its visit gate.
// Stopping ends every cancellable wait, drops what is queued, refuses what comes later and waits, within a
// deadline, for what still runs; a runtime stopped for a purge that then failed is resumed.

#include <chrono>
#include <cstddef>
#include <memory>
#include <shared_mutex>

#include "mods/request_limiter.hpp"
#include "rt/cancel.hpp"
#include "rt/lane.hpp"
#include "rt/pool.hpp"

namespace tess::shell {

// Lets a thread of its own use the application only while the runtime runs. Holders keep the gate alive
// with a shared pointer, so a visit asked for after the application went finds it closed.
class VisitGate {
 public:
  using Visit = std::shared_lock<std::shared_timed_mutex>;

  // A visit under way (true) until it goes, or an empty one (false) once the gate is closed.
  Visit enter();
  // Refuses every later visit once those under way have ended; false when some still ran at the deadline.
  bool close(std::chrono::steady_clock::time_point deadline);
  // The same without a deadline.
  void close();

 private:
  std::shared_timed_mutex mutex_;
  bool open_ = true;  // guarded by `mutex_`
};

class Runtime {
 public:
  explicit Runtime(std::size_t task_threads = rt::task_pool_threads())
      : modrinth_reads_(blocking_, mods::kModrinthPageReadPermits),
        tasks_(task_threads),
        blocking_(rt::kBlockingPoolThreads) {}
  // Stops without a deadline; the pools then join their threads.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  rt::ThreadPool& tasks() { return tasks_; }
  rt::ThreadPool& blocking() { return blocking_; }
  rt::Lane& modrinth_reads() { return modrinth_reads_; }
  // Cancelled when the runtime stops: the background loops' sleeps, the sign-in polls and the console feeds
  // end with it. A new one once it is resumed.
  const rt::CancelToken& shutdown() const { return shutdown_; }
  const std::shared_ptr<VisitGate>& visits() const { return visits_; }

  // Cancels the shutdown token, drops the queued jobs (the lane's too) and refuses new ones, then waits
  // until no job runs but the caller's own and no visit is under way. False when something still ran at the
  // deadline: what it uses must then outlive it.
  bool stop(std::chrono::steady_clock::time_point deadline);
  // After `stop`: a new shutdown token and visit gate, and pools and a lane that take jobs again. On the
  // event loop, whose commands read them, while no job of the runtime but the caller's runs.
  void resume();

 private:
  rt::CancelToken shutdown_;
  std::shared_ptr<VisitGate> visits_ = std::make_shared<VisitGate>();
  // Declared before the blocking pool it posts to: it outlives that pool's threads, whose jobs tell it when
  // they end.
  rt::Lane modrinth_reads_;
  // Declared after the token: destroyed (and joined) before it, once it is cancelled.
  rt::ThreadPool tasks_;
  rt::ThreadPool blocking_;
};

}  // namespace tess::shell

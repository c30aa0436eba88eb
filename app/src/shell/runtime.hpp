#pragma once
// Where the shell's work runs besides the event loop: the task pool (commands, game tasks, background
// passes) and the blocking pool (file work of commands, waits on the outside world such as the console
// feed). Going away ends every cancellable wait first, so the pools can join.

#include "rt/cancel.hpp"
#include "rt/pool.hpp"

namespace tess::shell {

class Runtime {
 public:
  Runtime() : tasks_(rt::task_pool_threads()), blocking_(rt::kBlockingPoolThreads) {}
  ~Runtime() { shutdown_.cancel(); }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  rt::ThreadPool& tasks() { return tasks_; }
  rt::ThreadPool& blocking() { return blocking_; }
  // Cancelled when the runtime goes: the background loops' sleeps and the console feeds end with it.
  const rt::CancelToken& shutdown() const { return shutdown_; }

 private:
  rt::CancelToken shutdown_;
  // Declared after the token: destroyed (and joined) before it, once it is cancelled.
  rt::ThreadPool tasks_;
  rt::ThreadPool blocking_;
};

}  // namespace tess::shell

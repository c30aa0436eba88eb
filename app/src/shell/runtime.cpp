#include "shell/runtime.hpp"

#include <mutex>

namespace tess::shell {

VisitGate::Visit VisitGate::enter() {
  Visit visit(mutex_);
  if (!open_) visit.unlock();
  return visit;
}

bool VisitGate::close(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock no_visits(mutex_, std::defer_lock);
  if (!no_visits.try_lock_until(deadline)) return false;
  open_ = false;
  return true;
}

void VisitGate::close() {
  std::lock_guard no_visits(mutex_);
  open_ = false;
}

Runtime::~Runtime() {
  shutdown_.cancel();
  modrinth_reads_.close();
  tasks_.close();
  blocking_.close();
  visits_->close();
}

void Runtime::resume() {
  shutdown_ = rt::CancelToken();
  visits_ = std::make_shared<VisitGate>();
  tasks_.reopen();
  blocking_.reopen();
  modrinth_reads_.reopen();
}

bool Runtime::stop(std::chrono::steady_clock::time_point deadline) {
  shutdown_.cancel();
  modrinth_reads_.close();
  tasks_.close();
  blocking_.close();
  const bool pools_idle = tasks_.wait_idle(deadline) && blocking_.wait_idle(deadline);
  return visits_->close(deadline) && pools_idle;
}

}  // namespace tess::shell

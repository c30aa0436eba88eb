#include "shell/ms_login_attempts.hpp"

#include <utility>

namespace tess::shell {

MsLoginAttempts::Attempt MsLoginAttempts::begin(const rt::CancelToken& parent) {
  std::lock_guard lock(mutex_);
  if (live_) live_->cancel();
  Attempt attempt{generation_++, parent.child()};
  current_ = attempt.id;
  live_ = attempt.cancel;
  return attempt;
}

void MsLoginAttempts::cancel() {
  std::lock_guard lock(mutex_);
  if (live_) live_->cancel();
  live_.reset();
}

bool MsLoginAttempts::finish(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // A replaced attempt may end after its successor was cancelled or finished: it still stays silent.
  if (current_ != id) return false;
  live_.reset();
  return true;
}

}  // namespace tess::shell

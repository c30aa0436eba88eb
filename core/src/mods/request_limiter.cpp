#include "mods/request_limiter.hpp"

#include <algorithm>
#include <chrono>

namespace tess::mods {

RequestLimiter::Permit& RequestLimiter::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = other.owner_;
    other.owner_ = nullptr;
  }
  return *this;
}

void RequestLimiter::Permit::release() {
  if (owner_ != nullptr) {
    owner_->give_back();
    owner_ = nullptr;
  }
}

RequestLimiter::RequestLimiter(std::size_t permits) : permits_(permits) {}

Result<RequestLimiter::Permit> RequestLimiter::acquire(const rt::CancelToken& cancel) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  // Only the oldest waiter may take a free permit, so callers are served in the order they came.
  const bool granted = cancel.wait_until(lock, turn_, std::chrono::steady_clock::time_point::max(),
                                         [&] { return queue_.front() == ticket && used_ < permits_; });
  queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
  if (!granted) {
    // The one behind may now be at the front with a permit free.
    turn_.notify_all();
    return fail(error::Cancelled{});
  }
  ++used_;
  // The next waiter may find a permit free as well.
  turn_.notify_all();
  return Permit(this);
}

std::size_t RequestLimiter::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

std::size_t RequestLimiter::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void RequestLimiter::give_back() {
  {
    std::lock_guard lock(mutex_);
    --used_;
  }
  turn_.notify_all();
}

}  // namespace tess::mods

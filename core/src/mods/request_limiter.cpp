/*
 * Each acquire takes a ticket, queues a Waiter and sleeps on turn_ until may_take picks it. A
 * Permit's release or destructor calls give_back, which frees the slot and wakes every waiter so
 * each one checks again. The counters and the queue are guarded by mutex_. notify_all is used
 * because only the head of the queue may proceed, and a single notify could wake some other
 * waiter.
 */
#include "mods/request_limiter.hpp"

#include <algorithm>
#include <chrono>

namespace tess::mods {

// Any permit held here is released before the other's is taken over, and the source is emptied so
// its destructor gives nothing back.
RequestLimiter::Permit& RequestLimiter::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = other.owner_;
    priority_ = other.priority_;
    other.owner_ = nullptr;
  }
  return *this;
}

void RequestLimiter::Permit::release() {
  if (owner_ != nullptr) {
    owner_->give_back(priority_);
    owner_ = nullptr;
  }
}

RequestLimiter::RequestLimiter(std::size_t permits, std::size_t page_read_permits)
    : permits_(permits), page_read_permits_(std::min(page_read_permits, permits)) {}

bool RequestLimiter::may_take(std::uint64_t ticket, Priority priority) const {
  if (used_ >= permits_) return false;
  if (priority == Priority::PageRead && page_reads_ >= page_read_permits_) return false;
  // Only the oldest waiter of the first priority that has any may take it.
  const auto first_install = std::find_if(queue_.begin(), queue_.end(),
                                          [](const Waiter& w) { return w.priority == Priority::Install; });
  // While an install waits, only the oldest install may go; page reads wait even when the
  // page-read cap would allow them.
  if (first_install != queue_.end()) return first_install->ticket == ticket;
  // The queue cannot be empty here, since the caller's own waiter is in it.
  return queue_.front().ticket == ticket;
}

Result<RequestLimiter::Permit> RequestLimiter::acquire(const rt::CancelToken& cancel, Priority priority) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back({ticket, priority});
  const bool granted = cancel.wait_until(lock, turn_, std::chrono::steady_clock::time_point::max(),
                                         [&] { return may_take(ticket, priority); });
  // Removed on both outcomes, so a cancelled caller leaves no entry that would hold up may_take
  // for the callers behind it.
  queue_.erase(
      std::find_if(queue_.begin(), queue_.end(), [&](const Waiter& w) { return w.ticket == ticket; }));
  if (!granted) {
    // The one behind may now be first with a permit free.
    turn_.notify_all();
    return fail(error::Cancelled{});
  }
  ++used_;
  if (priority == Priority::PageRead) ++page_reads_;
  // The next waiter may find a permit free as well.
  turn_.notify_all();
  return Permit(this, priority);
}

std::size_t RequestLimiter::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

std::size_t RequestLimiter::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void RequestLimiter::give_back(Priority priority) {
  {
    std::lock_guard lock(mutex_);
    --used_;
    if (priority == Priority::PageRead) --page_reads_;
  }
  turn_.notify_all();
}

}  // namespace tess::mods

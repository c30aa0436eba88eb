/*
 * Lends curl multi handles to transfer drivers from a mutex-guarded list of idle ones, handing out
 * the most recently returned first and making a new handle only when none is idle. Giving one back
 * trims the list to `kMostIdle`.
 */
#include "net/multi_pool.hpp"

#include <cstdlib>
#include <utility>

namespace tess::net::detail {

CURLM* MultiPool::lend() {
  {
    std::lock_guard guard(lock_);
    if (!idle_.empty()) {
      CURLM* multi = idle_.back();
      idle_.pop_back();
      return multi;
    }
  }
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) std::abort();  // out of memory
  return multi;
}

void MultiPool::give_back(CURLM* multi) {
  CURLM* oldest = nullptr;
  {
    std::lock_guard guard(lock_);
    idle_.push_back(multi);
    if (idle_.size() > kMostIdle) {
      oldest = idle_.front();
      idle_.pop_front();
    }
  }
  // Closing happens after the lock is released, so shutting an old handle's connections never
  // holds up threads lending or giving back.
  if (oldest != nullptr) curl_multi_cleanup(oldest);
}

void MultiPool::close_idle() {
  std::deque<CURLM*> idle;
  {
    std::lock_guard guard(lock_);
    idle = std::exchange(idle_, {});
  }
  for (CURLM* multi : idle) curl_multi_cleanup(multi);
}

}  // namespace tess::net::detail

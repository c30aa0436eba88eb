#pragma once
// The clocks of sign-in, renewal and the network account link: the wall clock (token expiries are stored
// as milliseconds since 1970), the monotonic clock (poll deadlines, link caches and back-offs) and the
// cancellable pause between polls. Tests replace them with a clock that moves only when told.

#include <chrono>
#include <cstdint>

#include "rt/cancel.hpp"

namespace tess::accounts {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970; 0 before it.
  virtual std::uint64_t unix_ms() const = 0;
  virtual std::chrono::steady_clock::time_point now() const = 0;
  // Pauses for the duration unless `cancel` fires first: true when the whole pause passed.
  virtual bool sleep_for(std::chrono::steady_clock::duration d, const rt::CancelToken& cancel) const = 0;
};

// The system's clocks.
const Clock& system_clock();

}  // namespace tess::accounts

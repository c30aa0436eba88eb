#pragma once
// A limit on how many requests to one service run at once, with the waiting callers served in the order in
// which they asked (a queue, not a bare counter, so a steady stream of callers cannot starve an early one).
// The launcher state holds the one limiter of the Modrinth API; every Modrinth request holds a permit of it
// from before its first send until its reply is decoded.

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "error/core_error.hpp"
#include "rt/cancel.hpp"

namespace tess::mods {

class RequestLimiter {
 public:
  // Gives its slot back when it goes.
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { release(); }

    void release();

   private:
    friend class RequestLimiter;
    explicit Permit(RequestLimiter* owner) : owner_(owner) {}
    RequestLimiter* owner_ = nullptr;
  };

  explicit RequestLimiter(std::size_t permits);
  RequestLimiter(const RequestLimiter&) = delete;
  RequestLimiter& operator=(const RequestLimiter&) = delete;

  // Waits for a permit behind every caller that asked earlier. `Cancelled` when the token is cancelled
  // first; the caller then leaves the queue without taking a permit.
  Result<Permit> acquire(const rt::CancelToken& cancel);

  std::size_t permits() const { return permits_; }
  // Permits held at this moment, and callers waiting for one.
  std::size_t in_use() const;
  std::size_t waiting() const;

 private:
  void give_back();

  const std::size_t permits_;
  mutable std::mutex mutex_;
  std::condition_variable_any turn_;
  std::size_t used_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::deque<std::uint64_t> queue_;  // tickets of the callers waiting, oldest first
};

// The permits of the Modrinth API's limiter.
inline constexpr std::size_t kModrinthPermits = 4;

}  // namespace tess::mods

#pragma once
// A limit on how many requests to one service run at once. Waiting callers are served by priority, then in
// the order in which they asked (a queue, not a bare counter, so a steady stream of callers cannot starve
// an early one): the work the player waits on to play (installs, plays, repairs, background updates and the
// player's changes of mods) goes before the page's reads, and the page's reads never hold every permit, so
// however slowly their peer answers a play finds a permit free. The launcher state holds the one limiter of
// the Modrinth API; every Modrinth request holds a permit of it from before its first send until its reply
// is decoded.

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
  enum class Priority { Install, PageRead };

  // Gives its slot back when it goes.
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept : owner_(other.owner_), priority_(other.priority_) {
      other.owner_ = nullptr;
    }
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { release(); }

    void release();

   private:
    friend class RequestLimiter;
    Permit(RequestLimiter* owner, Priority priority) : owner_(owner), priority_(priority) {}
    RequestLimiter* owner_ = nullptr;
    Priority priority_ = Priority::Install;
  };

  // `page_read_permits` of the `permits` at most go to the page's reads at once.
  RequestLimiter(std::size_t permits, std::size_t page_read_permits);
  RequestLimiter(const RequestLimiter&) = delete;
  RequestLimiter& operator=(const RequestLimiter&) = delete;

  // Waits for a permit behind every caller of its priority that asked earlier (and, for a page read, behind
  // every install). `Cancelled` when the token is cancelled first; the caller then leaves the queue without
  // taking a permit.
  Result<Permit> acquire(const rt::CancelToken& cancel, Priority priority = Priority::Install);

  std::size_t permits() const { return permits_; }
  std::size_t page_read_permits() const { return page_read_permits_; }
  // Permits held at this moment, and callers waiting for one.
  std::size_t in_use() const;
  std::size_t waiting() const;

 private:
  struct Waiter {
    std::uint64_t ticket;
    Priority priority;
  };

  // Whether the waiter with that ticket may take a permit now (under `mutex_`).
  bool may_take(std::uint64_t ticket, Priority priority) const;
  void give_back(Priority priority);

  const std::size_t permits_;
  const std::size_t page_read_permits_;
  mutable std::mutex mutex_;
  std::condition_variable_any turn_;
  std::size_t used_ = 0;
  std::size_t page_reads_ = 0;  // of `used_`
  std::uint64_t next_ticket_ = 0;
  std::deque<Waiter> queue_;  // the callers waiting, oldest first
};

// The permits of the Modrinth API's limiter, and those of them the page's reads may hold: one is always
// left to the installs and plays.
inline constexpr std::size_t kModrinthPermits = 4;
inline constexpr std::size_t kModrinthPageReadPermits = kModrinthPermits - 1;

}  // namespace tess::mods

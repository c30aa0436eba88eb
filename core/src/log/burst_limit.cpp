/*
 * Passes events to the next sink while limiting each kind (level, target, pattern) with a
 * refilling allowance, and counts the events it drops. Every `record` first sweeps all kinds under
 * one lock: it refills them, writes counts that are due and forgets idle kinds. Only then does it
 * charge the new event's kind.
 */
#include "log/burst_limit.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tess::log {

BurstLimitedSink::BurstLimitedSink(std::shared_ptr<Sink> next, BurstLimits limits,
                                   std::function<Clock::time_point()> now)
    : next_(std::move(next)), limits_(limits), now_(std::move(now)) {}

BurstLimitedSink::~BurstLimitedSink() { flush(); }

void BurstLimitedSink::refill(Kind& kind, Clock::time_point now) const {
  if (kind.allowance >= limits_.burst) {
    kind.refilled = now;  // a full allowance gains nothing while it waits
    return;
  }
  // Example with refill 600s: allowance 3, last refilled 1300s ago. That gives periods = 2 and
  // allowance 5. `refilled` moves forward by 1200s, so the remaining 100s counts toward the next
  // period.
  const auto periods = (now - kind.refilled) / limits_.refill;
  if (periods <= 0) return;
  kind.allowance = static_cast<int>(std::min<long long>(limits_.burst, kind.allowance + periods));
  kind.refilled += periods * limits_.refill;
}

void BurstLimitedSink::write_count(const Key& key, Kind& kind, Clock::time_point now) {
  const auto& [level, target, pattern] = key;
  next_->record(
      Event{level,
            target,
            fmt::format("{} more record{} like \"{}\" {} left out", kind.left_out,
                        kind.left_out == 1 ? "" : "s", pattern, kind.left_out == 1 ? "was" : "were"),
            {},
            {}});
  kind.left_out = 0;
  kind.next_count = now + limits_.refill;
}

void BurstLimitedSink::record(const Event& event) {
  std::lock_guard guard(lock_);
  const Clock::time_point now = now_();
  // Bursts that have ended are told before anything that comes after them; kinds with nothing to tell
  // and their whole allowance back are forgotten.
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    Kind& kind = it->second;
    refill(kind, now);
    // A count waits both for the kind to have been quiet for `quiet` and for `next_count`, which
    // spaces counts at least `refill` apart.
    if (kind.left_out > 0 && now - kind.last_seen >= limits_.quiet && now >= kind.next_count) {
      write_count(it->first, kind, now);
    }
    // A kind is forgotten only once nothing is owed and its spacing has passed. Forgetting it
    // earlier would restart it with a full allowance and an immediate count.
    const bool forgotten = kind.left_out == 0 && kind.allowance == limits_.burst && now >= kind.next_count;
    it = forgotten ? kinds_.erase(it) : std::next(it);
  }
  const Key key{event.level, event.target, std::string(event.kind())};
  Kind& kind = kinds_.try_emplace(key, Kind{limits_.burst, now, now, now, 0}).first->second;
  // `last_seen` is set even for dropped records, so a steady flood never counts as quiet.
  kind.last_seen = now;
  if (kind.allowance == 0) {
    ++kind.left_out;
    return;
  }
  // The count is written before the record itself, so a reader sees what was left out before what
  // follows.
  if (kind.left_out > 0 && now >= kind.next_count) write_count(key, kind, now);
  --kind.allowance;
  next_->record(event);
}

// Ignores `quiet` and `next_count`. The destructor calls this so that no count is lost.
void BurstLimitedSink::flush() {
  std::lock_guard guard(lock_);
  const Clock::time_point now = now_();
  for (auto& [key, kind] : kinds_) {
    if (kind.left_out > 0) write_count(key, kind, now);
  }
}

}  // namespace tess::log

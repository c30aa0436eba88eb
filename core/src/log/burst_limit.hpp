#pragma once
// A bound on what records of one kind may write, so that a burst of them (a page refusing a thousand
// downloads, a peer failing every request) cannot fill the log and push the records of the start out of
// it. A kind is a level, a target and a pattern (log.hpp): records that differ only in their values are
// one kind.
//
// Each kind may write `burst` records at once and one more every `refill`; the records beyond that are
// counted, and the count is written as one record of the kind's level and target, "N more records like
// "<pattern>" were left out": when the kind has been quiet for `quiet` and any later record comes, before
// the kind's next record written, or when the sink is flushed. A kind writes at most one count every
// `refill` (the first one at once), so a flood that never stops writes one record and one count per
// `refill`.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "log/log.hpp"

namespace tess::log {

struct BurstLimits {
  int burst = 10;
  std::chrono::seconds refill{600};
  std::chrono::seconds quiet{10};
};

class BurstLimitedSink final : public Sink {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BurstLimitedSink(std::shared_ptr<Sink> next, BurstLimits limits = {},
                            std::function<Clock::time_point()> now = &Clock::now);
  ~BurstLimitedSink() override;

  void record(const Event& event) override;
  // Writes every count still held, whatever the limits (at quit).
  void flush();

 private:
  using Key = std::tuple<Level, std::string, std::string>;  // level, target, pattern
  struct Kind {
    int allowance = 0;
    Clock::time_point refilled;
    Clock::time_point last_seen;
    Clock::time_point next_count;  // the earliest time a count may be written
    long long left_out = 0;
  };

  void refill(Kind& kind, Clock::time_point now) const;
  void write_count(const Key& key, Kind& kind, Clock::time_point now);

  std::shared_ptr<Sink> next_;
  BurstLimits limits_;
  std::function<Clock::time_point()> now_;
  std::mutex lock_;  // held while writing, so that a count always comes before what follows it
  std::map<Key, Kind> kinds_;
};

}  // namespace tess::log

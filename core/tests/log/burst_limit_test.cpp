/*
 * Tests for BurstLimitedSink, which sits in front of another sink and lets each kind of record
 * through up to a burst, then drops repeats and later writes one line counting them. Records are
 * grouped by template, or by message when the template is empty, so differing URLs or fields do
 * not make new kinds. A hand-moved clock drives refills and quiet periods. Held counts are written
 * once a kind has been quiet long enough, before a record let through by a refill, on flush, and
 * when the sink is destroyed.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "log/burst_limit.hpp"

namespace tess::log {
namespace {

using namespace std::chrono_literals;
using Clock = BurstLimitedSink::Clock;

// Keeps each record as its rendered line, so the tests compare exactly what reached the inner
// sink.
class Kept final : public Sink {
 public:
  void record(const Event& event) override { lines.push_back(render(event)); }
  std::vector<std::string> lines;
};

// A sink with the launcher's limits behind a clock the test moves.
struct Limited {
  std::shared_ptr<Kept> kept = std::make_shared<Kept>();
  Clock::time_point now{};
  // Uses the default limits, with the clock read from now, which tests advance by hand. The lambda
  // captures this, so a Limited must stay where it was built.
  BurstLimitedSink sink{kept, {}, [this] { return now; }};

  // Every call has the same template and a different URL, so all of them count as one kind.
  void refused(int i) {
    sink.record(Event{Level::Warn,
                      "tess_launcher_lib::desktop",
                      fmt::format("download of https://store.invalid/f{} refused", i),
                      {},
                      "download of {} refused"});
  }
  void said(std::string message) {
    sink.record(Event{Level::Info, "tess_launcher_lib", std::move(message), {}, {}});
  }
};

// The first {} takes the number left out. The second must stay a literal {} from the template, so
// tests pass "{}" as the second argument.
const std::string kRefusedCount =
    "tess_launcher_lib::desktop: {} more records like \"download of {} refused\" were left out";

TEST(BurstLimit, ABurstOfOneKindIsCutShortAndCountedWhenItEnds) {
  Limited log;
  log.said("data dir: /d");
  for (int i = 0; i < 1000; ++i) {
    log.now += 10ms;
    log.refused(i);
  }
  // There are eleven lines: the startup message plus a burst of ten refusals, f0 to f9. Refusals
  // f10 to f999 are held back.
  ASSERT_EQ(log.kept->lines.size(), 11u);
  EXPECT_EQ(log.kept->lines[10], "tess_launcher_lib::desktop: download of https://store.invalid/f9 refused");

  // The last refusal came at 10 s. At 19 s only 9 s of quiet have passed, so no count is written
  // yet, while the unrelated record goes through.
  log.now += 9s;  // not yet quiet for long: the burst may go on
  log.said("start: minimized=false");
  EXPECT_EQ(log.kept->lines.back(), "tess_launcher_lib: start: minimized=false");
  log.now += 1s;
  log.said("later");
  // At 20 s the kind has been quiet for 10 s, so the next record first releases the count, 1000 −
  // 10 = 990, and then itself.
  ASSERT_EQ(log.kept->lines.size(), 14u);
  EXPECT_EQ(log.kept->lines[12], fmt::format(fmt::runtime(kRefusedCount), 990, "{}"));
  EXPECT_EQ(log.kept->lines[13], "tess_launcher_lib: later");
}

TEST(BurstLimit, KindsAreCountedApartAndRecordsOfOtherKindsPass) {
  Limited log;
  for (int i = 0; i < 100; ++i) {
    log.refused(i);
    log.sink.record(Event{Level::Warn,
                          "tess_launcher_lib::desktop",
                          fmt::format("navigation of window web-store to https://o{} refused", i),
                          {},
                          "navigation of window {} to {} refused"});
    log.sink.record(
        Event{Level::Info, "tess_core::modes", "mode art not cached", {{"url", std::to_string(i)}}, {}});
    if (i == 50) log.said("data dir: /d");
  }
  // Each of the three kinds passes ten of its hundred records, and the data-dir line passes once:
  // 3 × 10 + 1 = 31.
  EXPECT_EQ(log.kept->lines.size(), 31u);
  EXPECT_EQ(std::count(log.kept->lines.begin(), log.kept->lines.end(), "tess_launcher_lib: data dir: /d"), 1);
  log.sink.flush();
  // Flush writes the three held counts, 90 for each kind.
  ASSERT_EQ(log.kept->lines.size(), 34u);
  EXPECT_EQ(std::count(log.kept->lines.begin(), log.kept->lines.end(),
                       "tess_core::modes: 90 more records like \"mode art not cached\" were left out"),
            1);
}

TEST(BurstLimit, AFloodThatNeverStopsWritesOneRecordAndOneCountPerRefill) {
  Limited log;
  for (int i = 0; i < 3600 * 10; ++i) {  // ten a second for an hour
    log.now += 100ms;
    log.refused(i);
  }
  // The burst, then each of the five refills that came: a count of what it left out, then one record.
  ASSERT_EQ(log.kept->lines.size(), 10u + 5 * 2);
  EXPECT_EQ(log.kept->lines[10], fmt::format(fmt::runtime(kRefusedCount), 5990, "{}"));
  EXPECT_EQ(log.kept->lines[11],
            "tess_launcher_lib::desktop: download of https://store.invalid/f6000 refused");
  log.sink.flush();
  // After record 30000, the last one let through, records 30001 to 35999 were dropped: 5999,
  // written by flush.
  EXPECT_EQ(log.kept->lines.back(), fmt::format(fmt::runtime(kRefusedCount), 5999, "{}"));
}

TEST(BurstLimit, RecordsSpreadOverTimeAreNeverHeldBack) {
  Limited log;
  for (int i = 0; i < 50; ++i) {
    // With 900 s between records, each kind regains its allowance before its next record, so all
    // 100 pass.
    log.now += 900s;  // a failing catalog refresh, every 15 minutes
    log.sink.record(Event{Level::Info,
                          "tess_launcher_lib::modes",
                          fmt::format("modes manifest not refreshed: {}", i),
                          {},
                          "modes manifest not refreshed: {}"});
    log.refused(i);
  }
  EXPECT_EQ(log.kept->lines.size(), 100u);
}

TEST(BurstLimit, CountsStillHeldAreWrittenWhenTheSinkGoes) {
  auto kept = std::make_shared<Kept>();
  {
    // With a burst of two, the third identical record is dropped and only counted.
    BurstLimitedSink sink(kept, {.burst = 2, .refill = 600s, .quiet = 10s});
    for (int i = 0; i < 3; ++i) sink.record(Event{Level::Error, "t", "same", {}, {}});
  }
  // Leaving the scope destroys the sink, which writes the held count. For a single record the line
  // is in the singular.
  ASSERT_EQ(kept->lines.size(), 3u);
  EXPECT_EQ(kept->lines[2], "t: 1 more record like \"same\" was left out");
}

}  // namespace
}  // namespace tess::log

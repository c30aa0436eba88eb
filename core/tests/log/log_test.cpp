/*
 * Tests for the logging front end: LogCapture collects events from every thread while it lives,
 * nested captures take over and hand back, and render joins target, message and fields into one
 * line.
 */
#include <gtest/gtest.h>

#include <thread>

#include "log/log.hpp"
#include "support/log_capture.hpp"

namespace tess::log {
namespace {

TEST(Log, CaptureSeesEventsOfEveryThreadAndRestoresTheSinkAfter) {
  {
    test::LogCapture capture;
    warn("tess_core::config", "first", {{"path", "/a"}});
    std::thread([] { info("tess_core::fs", "second"); }).join();

    std::vector<Event> all = capture.events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].level, Level::Warn);
    EXPECT_EQ(all[0].message, "first");
    ASSERT_NE(all[0].field("path"), nullptr);
    EXPECT_EQ(*all[0].field("path"), "/a");
    EXPECT_EQ(all[0].field("error"), nullptr);

    // events filters by level and target together, so the same target at Warn yields nothing.
    std::vector<Event> fs = capture.events(Level::Info, "tess_core::fs");
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(fs[0].message, "second");
    EXPECT_TRUE(capture.events(Level::Warn, "tess_core::fs").empty());

    {
      // While the inner capture lives it receives the events instead of the outer one. Its
      // destruction restores the outer one, which then counts "outer again" as its third event.
      test::LogCapture inner;
      warn("t", "inner only");
      EXPECT_EQ(inner.events().size(), 1u);
    }
    warn("t", "outer again");
    EXPECT_EQ(capture.events().size(), 3u);
  }
  // With no capture left, events go to spdlog; this must simply not fail.
  warn("tess_core::log", "after the capture");
}

TEST(Log, RenderJoinsTargetMessageAndFields) {
  Event e{Level::Warn,
          "tess_core::instance",
          "record is corrupt",
          {{"path", "/x/instance.json"}, {"error", "bad"}},
          {}};
  // Fields follow the message as key=value pairs separated by spaces, in their given order.
  EXPECT_EQ(render(e), "tess_core::instance: record is corrupt path=/x/instance.json error=bad");
}

}  // namespace
}  // namespace tess::log

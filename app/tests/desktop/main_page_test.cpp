// When the main window's page is loaded: against the recording window system, whose timers the test runs, and
// the launcher's own updater asking a loopback release service.
#include "desktop/main_page.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

#include "desktop/window_commands.hpp"
#include "self_update/updater_service.hpp"
#include "support/fake_http.hpp"
#include "support/fake_window_system.hpp"
#include "support/release_signer.hpp"

namespace tess::desktop {
namespace {

using std::chrono::milliseconds;
using testing::FakeWindowSystem;

constexpr milliseconds kAtOnce{0};

struct PageRig {
  test::FakeHttpServer server;
  test::ReleaseSigner signer;
  FakeWindowSystem windows;  // before the updater, whose thread hands its answers to it
  std::string endpoint = server.url("/v1/latest.json");
  std::string key = signer.public_key_setting();
  std::unique_ptr<self_update::UpdaterService> updater;
  std::unique_ptr<MainPage> page;

  PageRig() {
    // The main window as the launcher makes it: hidden, its page not loaded.
    EXPECT_TRUE(windows.open_app_window(main_window_spec()));
    windows.calls.clear();
    start();
  }

  void start() {
    page.reset();
    updater = std::make_unique<self_update::UpdaterService>(
        self_update::SelfUpdater({endpoint, key, "linux-x86_64", "0.1.16", "/nonexistent/tess-launcher"}),
        net::http_client().client, windows);
    page = std::make_unique<MainPage>(windows, *updater);
  }

  void publish(std::string_view version, std::string_view signed_content) {
    const std::string signature = signer.signature_setting(
        signed_content, test::release_comment("tess-launcher-linux-x86_64", version));
    server.serve("/v1/latest.json",
                 test::Reply::json(fmt::format(R"({{"version":"{}","platforms":{{"linux-x86_64":)"
                                               R"({{"url":"{}","signature":"{}"}}}}}})",
                                               version, server.url("/release"), signature)));
  }

  // The look's answer comes back to the event loop: runs it.
  void answer_look() {
    ASSERT_TRUE(windows.wait_for_timer());
    ASSERT_EQ(windows.timer_delays(), std::vector<milliseconds>{kAtOnce});
    windows.run_timers();
  }

  bool loaded() const { return windows.page_loaded("main"); }
  bool shown() const { return windows.is_visible("main"); }
};

TEST(MainPage, ATrayStartLoadsThePageHiddenOnlyWhenTheCheckOffersARelease) {
  struct Case {
    const char* name;
    std::function<void(PageRig&)> service;
    bool loaded;
  };
  const Case cases[] = {
      {"a newer signed release", [](PageRig& r) { r.publish("0.1.17", "the new build"); }, true},
      // The check reads the description only, as the page's does: a signature over other bytes is found out
      // by the install, which the page then runs and reports.
      {"a newer release signed over other bytes", [](PageRig& r) { r.publish("0.1.17", "other bytes"); }, true},
      {"the running version", [](PageRig& r) { r.publish("0.1.16", "the new build"); }, false},
      {"an older version", [](PageRig& r) { r.publish("0.1.9", "the new build"); }, false},
      {"no build for this platform",
       [](PageRig& r) {
         r.server.serve("/v1/latest.json", test::Reply::json(R"({"version":"0.2.0","platforms":{"windows-x86_64":)"
                                                             R"({"url":"https://x.invalid/a.exe","signature":"s"}}})"));
       },
       false},
      {"a build without the updater's key",
       [](PageRig& r) {
         r.publish("0.1.17", "the new build");
         r.key.clear();
         r.start();
       },
       false},
      {"a service that answers 503", [](PageRig& r) { r.server.serve("/v1/latest.json", test::Reply::status_only(503)); },
       false},
      {"an unreachable service",
       [](PageRig& r) {
         r.endpoint = "http://127.0.0.1:1/v1/latest.json";
         r.start();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageRig rig;
    c.service(rig);
    rig.page->look_for_releases();
    rig.answer_look();
    EXPECT_EQ(rig.loaded(), c.loaded);
    EXPECT_FALSE(rig.shown());
    // Offered: the looks stop, the page loaded in the tray takes over. Otherwise: the next look on the page's
    // schedule.
    EXPECT_EQ(rig.windows.timer_delays(),
              c.loaded ? std::vector<milliseconds>{} : std::vector<milliseconds>{kReleaseLookPeriod});
  }
}

TEST(MainPage, LooksFollowThePageScheduleUntilTheWindowShows) {
  PageRig rig;
  rig.publish("0.1.16", "the new build");
  rig.page->look_for_releases();
  rig.answer_look();
  rig.windows.run_timers();  // 15 minutes later
  rig.answer_look();
  EXPECT_EQ(rig.server.count("/v1/latest.json"), 2u);
  EXPECT_FALSE(rig.loaded());

  // The window shows while a look is under way: the page loads, and the look's answer and its schedule are
  // dropped, even when it offers a release.
  rig.publish("0.1.17", "the new build");
  rig.windows.run_timers();
  rig.page->showing();
  EXPECT_TRUE(rig.loaded());
  EXPECT_EQ(rig.windows.calls, std::vector<std::string>{"load main"});
  rig.answer_look();
  EXPECT_TRUE(rig.windows.timer_delays().empty());
  EXPECT_EQ(rig.windows.calls, std::vector<std::string>{"load main"});
  rig.page->look_for_releases();  // a page is loaded: nothing to look for
  EXPECT_TRUE(rig.windows.timer_delays().empty());
  EXPECT_EQ(rig.server.count("/v1/latest.json"), 3u);
}

}  // namespace
}  // namespace tess::desktop

/*
 * Tests what stop_work and purge_data do to work already in flight. Scripted installs sleep on the
 * launcher's current install cancel token until it is cancelled, so each install stays running
 * until the stop reaches it. Each test starts work through the background update pass, an install
 * command or a held art fetch, waits on a latch until it runs, then stops it. It then checks the
 * emitted events, that work posted afterwards never runs, and what is left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

#include "fs/write_atomic.hpp"
#include "instance/record.hpp"
#include "net/request.hpp"
#include "shell/catalog_tasks.hpp"
#include "shell/events.hpp"
#include "shell/shutdown.hpp"
#include "shell/updater.hpp"
#include "shell_rig.hpp"

namespace tess::shell::testing {
namespace {

using namespace std::chrono_literals;

// A scripted install that holds on until the install token it started with is cancelled, as the pipeline's
// waits do, then runs `after_cancel`.
std::function<Status(const modes::GameMode&, install::ProgressSink)> install_until_cancelled(
    ShellRig& rig, std::latch& started, std::function<void()> after_cancel = {}) {
  // Captures `rig` and `started` by reference: both must outlive every install that uses this
  // function.
  return [&rig, &started, after_cancel](const modes::GameMode&, install::ProgressSink) -> Status {
    // The token is read once at the start, so the sleep ends when this install's token is
    // cancelled.
    const rt::CancelToken token = rig.state->launcher->current_install_token().cancel;
    started.count_down();
    token.sleep_for(1h);
    if (after_cancel) after_cancel();
    // Always fails as cancelled, even after `after_cancel` has run.
    return fail(error::Cancelled{});
  };
}

TEST(Quit, EndsAnInstallABackgroundPassAndASlowArtFetchAndDropsWhatIsQueued) {
  ShellRig rig;
  const std::string icon = rig.service.url("/v1/art/alpha-icon.png");
  // The reply's head is held for an hour, so the art fetch is still in flight at the quit.
  rig.service.serve("/v1/art/alpha-icon.png", test::Reply::ok("png").delay_head(1h));
  // A saved record makes beta installed, so the background pass picks it for an update.
  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "beta", instance::InstanceRecord{"1.20.1", 1, 0}));
  // Two holders: beta's background update and alpha's install command.
  std::latch started(2);
  rig.games.install = install_until_cancelled(rig, started);

  check_updates_if_stale(*rig.app);  // beta is installed: the pass runs it
  ASSERT_TRUE(rig.desktop.wait_for([](const std::vector<Emitted>& events) {
    return std::any_of(events.begin(), events.end(), [](const Emitted& e) {
      return e.payload == R"({"modeId":"beta","state":"updating","background":true})";
    });
  }));
  // The command answers at once; the install itself goes on running.
  EXPECT_EQ(rig.call("install", R"({"modeId":"alpha"})"), R"({"ok":null})");
  std::promise<desktop::SchemeResponse> art;
  serve_art_request(*rig.app, "tess-art://localhost/" + net::percent_encode(icon),
                    desktop::SchemeReply([&art](desktop::SchemeResponse r) { art.set_value(std::move(r)); }));
  started.wait();
  // Confirms the art request reached the server before the stop.
  ASSERT_TRUE(rig.service.wait_for_count("/v1/art/alpha-icon.png", 1));

  EXPECT_TRUE(stop_work(*rig.app, std::chrono::steady_clock::now() + 30s));
  // The cut-off art fetch is answered with 404.
  EXPECT_EQ(art.get_future().get().status, 404);
  // Each run told its end; the work asked for after the quit never starts.
  EXPECT_TRUE(rig.desktop.wait_for([](const std::vector<Emitted>& events) {
    // Exactly two stopped states: one for beta and one for alpha.
    return std::count_if(events.begin(), events.end(), [](const Emitted& e) {
             return e.payload.find(R"("state":"stopped")") != std::string::npos;
           }) == 2;
  }));
  std::atomic<bool> ran = false;
  // Posted after the stop, so neither pool may run it.
  rig.app->runtime.tasks().post([&ran] { ran = true; });
  rig.app->runtime.blocking().post([&ran] { ran = true; });
  EXPECT_EQ(rig.call("get_feed"), R"({"err":"Command get_feed was dropped"})");
  EXPECT_FALSE(ran);
}

TEST(Quit, TheBackgroundPassStartsNoFurtherModeOnceStopped) {
  ShellRig rig;
  for (const char* id : {"alpha", "beta"}) {
    ASSERT_TRUE(instance::save_instance_record(rig.data_dir, id, instance::InstanceRecord{"1.20.1", 1, 0}));
  }
  std::mutex mutex;
  std::vector<std::string> updated;
  std::latch started(1);
  // Only the first mode to start counts the latch down; any later one would just be recorded.
  rig.games.install = [&](const modes::GameMode& mode, install::ProgressSink) -> Status {
    const rt::CancelToken token = rig.state->launcher->current_install_token().cancel;
    bool first = false;
    {
      std::lock_guard lock(mutex);
      updated.push_back(mode.id);
      first = updated.size() == 1;
    }
    if (first) started.count_down();
    token.sleep_for(1h);
    return fail(error::Cancelled{});
  };

  check_updates_if_stale(*rig.app);  // alpha, then beta
  started.wait();
  EXPECT_TRUE(stop_work(*rig.app, std::chrono::steady_clock::now() + 30s));
  std::lock_guard lock(mutex);
  // Only alpha began: after the cancel the pass never went on to beta.
  EXPECT_EQ(updated, std::vector<std::string>{"alpha"});
}

TEST(Quit, AGameLeftRunningNoLongerReachesTheApplication) {
  ShellRig rig;
  // The sink is made before the stop, as a running game would hold it.
  const GameEventSink sink =
      make_game_event_sink(*rig.app, "alpha", std::make_shared<std::atomic<bool>>(false), false);
  ASSERT_TRUE(rig.state->slot.try_begin_activity("alpha"));
  ASSERT_FALSE(rig.state->slot.register_running_game(std::make_shared<FakeGame>(),
                                                     std::make_shared<std::atomic<bool>>(false)));
  EXPECT_TRUE(stop_work(*rig.app, std::chrono::steady_clock::now() + 30s));
  const auto before = rig.desktop.events();
  // Output and exit from the game after the stop add no events.
  sink(GameEvent{GameEvent::Stderr{"late line"}});
  sink(GameEvent{GameEvent::Exit{1}});
  EXPECT_EQ(rig.desktop.events(), before);
  // The slot still names alpha, because the late exit did not reach it.
  EXPECT_EQ(rig.state->slot.running_mode(), "alpha");
}

TEST(PurgeData, NothingIsWrittenIntoTheDataFolderOnceThePurgeHasBegun) {
  // A subfolder of the temporary folder, so the purge can remove it while the temporary folder
  // remains.
  ShellRig rig({}, "TessLauncher");
  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "beta", instance::InstanceRecord{"1.20.1", 1, 0}));
  std::latch started(1);
  // The pass notices the cancel late (not before the data folder is gone, or after two seconds) and then
  // writes into the mode's instance.
  rig.games.install = install_until_cancelled(rig, started, [&rig] {
    // At most 200 × 10 ms = 2 s, ending early once the data folder is gone.
    for (int i = 0; i < 200 && std::filesystem::exists(rig.data_dir); ++i) std::this_thread::sleep_for(10ms);
    (void)fs::write_atomic(rig.data_dir / "instances" / "beta" / "late.json", "{}");
  });
  check_updates_if_stale(*rig.app);
  started.wait();

  EXPECT_EQ(rig.call("purge_data"), R"({"ok":null})");
  ASSERT_TRUE(rig.desktop.wait_for([](const std::vector<Emitted>& events) {
    return std::any_of(events.begin(), events.end(), [](const Emitted& e) {
      return e.payload == R"({"modeId":"beta","state":"stopped","background":true,"skipped":true})";
    });
  }));
  // The late write did not bring the data folder back.
  EXPECT_FALSE(std::filesystem::exists(rig.data_dir));
  EXPECT_EQ(rig.desktop.wait_for_quit(), 0);
  // FakeDesktop records a delay only through quit_forgetting_web_data, so the purge quit that way
  // with 400 ms.
  EXPECT_EQ(rig.desktop.quit_delay(), std::chrono::milliseconds(400));
}

}  // namespace
}  // namespace tess::shell::testing

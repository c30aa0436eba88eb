/*
 * Tests the background work of the shell: catalog refreshes, the art scheme handler, percent
 * decoding and the background updater. Each test builds a ShellRig, publishes catalogs or installs
 * fake behaviour on it, calls a task directly and then inspects what that task left behind. The
 * evidence is the events recorded on rig.desktop, the log records held by LogCapture, and the
 * files in the art cache under the rig's data directory. Some tests also read the stamps that
 * later stale checks consult.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fs/data_dir.hpp"
#include "instance/record.hpp"
#include "net/request.hpp"
#include "shell/catalog_tasks.hpp"
#include "shell/updater.hpp"
#include "shell_rig.hpp"
#include "support/log_capture.hpp"

namespace tess::shell::testing {
namespace {

// A picture the catalog no longer names: what a prune removes.
std::filesystem::path leave_stray_art(const ShellRig& rig) {
  // The file sits directly in the art cache directory, so it adds one to art_files until a
  // successful pass prunes it.
  const auto stray = fs::art_cache_dir(rig.dir.path()) / "0123456789abcdef.png";
  std::filesystem::create_directories(stray.parent_path());
  std::ofstream(stray) << "art of a mode that left";
  return stray;
}

// Counts only regular files directly inside the art cache, without recursing; the error_code
// overload turns a missing directory into a count of zero instead of an exception.
std::size_t art_files(const ShellRig& rig) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fs::art_cache_dir(rig.dir.path()), ec)) {
    if (entry.is_regular_file()) ++n;
  }
  return n;
}

// The sequence runs a failed pass, a changed manifest, an identical one, a shrunk one and finally
// an older one, and checks both the change event and pruning after each.
TEST(CatalogRefresh, TellsThePageOnlyWhenTheModesChangedAndPrunesArtAfterASuccess) {
  ShellRig rig;
  test::LogCapture logs;
  rig.serve_art();
  const auto stray = leave_stray_art(rig);
  refresh_modes(*rig.app);  // the service has no catalog: the pass fails, art is still warmed, nothing pruned
  EXPECT_TRUE(rig.desktop.events_named("tess://modes-changed").empty());
  // rfind with position 0 returns 0 only when the first Info record of the modes target begins
  // with the given prefix.
  EXPECT_EQ(logs.events(log::Level::Info, "tess_launcher_lib::modes").at(0).message.rfind(
                "modes manifest not refreshed: ", 0),
            0u);
  EXPECT_TRUE(std::filesystem::exists(stray));
  EXPECT_EQ(art_files(rig), 5u);

  // The first argument orders manifests: 10 is taken, 11 later replaces it, and 5 at the end is
  // refused as older than the one in hand.
  rig.publish(10, {"beta", "alpha", "premium", "closed"});  // same modes, another order: a change
  refresh_modes(*rig.app);
  // The event carries the payload "null" and no target window, so it goes out to every page.
  EXPECT_EQ(rig.desktop.events_named("tess://modes-changed"),
            (std::vector<Emitted>{{"tess://modes-changed", "null", std::nullopt}}));
  EXPECT_FALSE(std::filesystem::exists(stray));
  refresh_modes(*rig.app);  // the same manifest again: accepted, nothing changed
  EXPECT_EQ(rig.desktop.events_named("tess://modes-changed").size(), 1u);

  rig.publish(11, {"alpha"});
  refresh_modes(*rig.app);
  EXPECT_EQ(rig.desktop.events_named("tess://modes-changed").size(), 2u);
  // The count falls to one, so the stray left earlier and the art of the removed modes are both
  // gone.
  EXPECT_EQ(art_files(rig), 1u);  // the art of the modes that left is gone
  // The get_modes response no longer names beta, which shows that the accepted manifest also
  // replaced the catalog the commands serve.
  EXPECT_EQ(rig.call("get_modes").find(R"("id":"beta")"), std::string::npos);

  leave_stray_art(rig);
  rig.publish(5, {"alpha", "beta"});  // older than the one in hand: refused, nothing pruned
  refresh_modes(*rig.app);
  EXPECT_EQ(rig.desktop.events_named("tess://modes-changed").size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(stray));
}

// A pass started by the stale check marks its end in catalog_refresh; while that mark is newer
// than kCatalogRefreshPeriod, a second check starts nothing, so the manifest published at 11 is
// never announced.
TEST(CatalogRefresh, TheStaleCheckStartsAPassOnlyWhenNoneEndedRecently) {
  ShellRig rig;
  rig.publish(10, {"alpha"});
  refresh_modes_if_stale(*rig.app);
  // refresh_modes_if_stale runs the pass off the calling thread, so the test waits for the event
  // instead of expecting it at once.
  ASSERT_TRUE(rig.desktop.wait_for_count("tess://modes-changed", 1));
  rig.publish(11, {"beta"});
  // The pass announces the change before it fetches the art and ends.
  const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
  // Polls every 10 ms, up to test::kPatience, until the pass records its end; the event alone
  // arrives before the pass is done.
  while (rig.state->catalog_refresh.stale(kCatalogRefreshPeriod) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(rig.state->catalog_refresh.stale(kCatalogRefreshPeriod));
  refresh_modes_if_stale(*rig.app);  // the last pass just ended
  // The pause gives a pass that was wrongly started time to emit a second change event.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(rig.desktop.events_named("tess://modes-changed").size(), 1u);
}

TEST(ArtScheme, ServesOnlyTheArtOfTheCurrentCatalog) {
  ShellRig rig;
  rig.serve_art();
  // serve_art_request answers through a callback; the promise turns that answer into a return
  // value, and get blocks until the reply arrives.
  auto request = [&](const std::string& uri) {
    auto promise = std::make_shared<std::promise<desktop::SchemeResponse>>();
    auto answer = promise->get_future();
    serve_art_request(*rig.app, uri, desktop::SchemeReply([promise](desktop::SchemeResponse r) { promise->set_value(r); }));
    return answer.get();
  };
  const std::string icon = rig.service.url("/v1/art/alpha-icon.png");
  // The path carries the whole upstream URL, percent-encoded; the trailing "?v=1" query does not
  // stop the lookup.
  const auto served = request("tess-art://localhost/" + net::percent_encode(icon) + "?v=1");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.content_type, "image/png");
  // 31536000 seconds is 365 × 86400, one year, and immutable tells the page never to revalidate.
  EXPECT_EQ(served.cache_control, "max-age=31536000, immutable");
  EXPECT_EQ(served.body, "png alpha-icon");
  const auto other = request("tess-art://localhost/" + net::percent_encode(rig.service.url("/v1/art/other.png")));
  EXPECT_EQ(other.status, 404);
  EXPECT_TRUE(other.body.empty());
  // A zero count for the other URL shows that the refusal happens before any upstream fetch.
  EXPECT_EQ(rig.service.count("/v1/art/other.png"), 0u);
}

TEST(ArtScheme, PercentDecodingIsLossyUtf8) {
  EXPECT_EQ(percent_decode_lossy("https%3A%2F%2Fa%2F%C3%A9.png"), "https://a/é.png");
  // %FF is not valid UTF-8 and becomes one U+FFFD, while %zz and a trailing lone % are not escapes
  // and pass through as written.
  EXPECT_EQ(percent_decode_lossy("%FF%41%zz%"), "\xEF\xBF\xBD" "A%zz%");
  // A lead byte with no continuation byte also becomes a single replacement character.
  EXPECT_EQ(percent_decode_lossy("%C3"), "\xEF\xBF\xBD");
}

TEST(Updater, UpdatesInstalledOpenModesAndReportsEachOutcome) {
  ShellRig rig;
  test::LogCapture logs;
  // Only modes with an instance record count as installed; closed has one but is still skipped.
  ASSERT_TRUE(instance::save_instance_record(rig.dir.path(), "alpha", instance::InstanceRecord{"1.20.1", 1, 0}));
  ASSERT_TRUE(instance::save_instance_record(rig.dir.path(), "beta", instance::InstanceRecord{"1.20.1", 1, 0}));
  ASSERT_TRUE(instance::save_instance_record(rig.dir.path(), "closed", instance::InstanceRecord{"1.20.1", 1, 0}));
  std::vector<std::string> ran;
  // The fake records which modes ran, reports one Assets stage, then fails alpha with a disk error
  // and beta with a network error.
  rig.games.install = [&](const modes::GameMode& mode, install::ProgressSink progress) -> Status {
    ran.push_back(mode.id);
    install::report_stage(progress, install::InstallStage::Assets);
    if (mode.id == "alpha") return fail(error::DiskFull{100, 1});
    if (mode.id == "beta") return fail(error::Network{"down"});
    return {};
  };
  update_installed_modes(*rig.app);
  EXPECT_EQ(ran, (std::vector<std::string>{"alpha", "beta"}));  // premium is not installed, closed is closed
  std::vector<std::string> payloads;
  for (const auto& e : rig.desktop.events()) payloads.push_back(e.payload);
  // Each mode yields updating, a stage, then stopped; a fatal error rides in the payload, while a
  // benign one only sets "skipped":true.
  EXPECT_EQ(payloads, (std::vector<std::string>{
                          R"({"modeId":"alpha","state":"updating","background":true})",
                          R"({"kind":"stage","stage":"assets","background":true})",
                          R"({"modeId":"alpha","state":"stopped","background":true,"error":{"code":"disk_full","message":"not enough disk space: 100 MiB needed, 1 MiB free"}})",
                          R"({"modeId":"beta","state":"updating","background":true})",
                          R"({"kind":"stage","stage":"assets","background":true})",
                          R"({"modeId":"beta","state":"stopped","background":true,"skipped":true})"}));
  // Fatal failures are logged at Error with "failed", benign ones at Info with "skipped".
  EXPECT_EQ(logs.events(log::Level::Error, "tess_launcher_lib::updater").at(0).message,
            "background update of alpha failed: not enough disk space: 100 MiB needed, 1 MiB free");
  EXPECT_EQ(logs.events(log::Level::Info, "tess_launcher_lib::updater").at(0).message,
            "background update of beta skipped: network error: down");
  // Even with both updates failing, the pass stamps updates, so it is not stale right after.
  EXPECT_FALSE(rig.state->updates.stale(kUpdateStaleAfter));
}

TEST(Updater, StepsAsideWhileTheSlotIsTaken) {
  ShellRig rig;
  ASSERT_TRUE(instance::save_instance_record(rig.dir.path(), "alpha", instance::InstanceRecord{"1.20.1", 1, 0}));
  rig.games.install = [](const modes::GameMode&, install::ProgressSink) { return Status(); };
  // The slot is held by beta's activity, so the update of alpha has to step aside.
  ASSERT_TRUE(rig.state->slot.try_begin_activity("beta"));
  update_installed_modes(*rig.app);
  EXPECT_TRUE(rig.desktop.events().empty());
  EXPECT_FALSE(rig.state->updates.stale(kUpdateStaleAfter));  // the pass still counts
  check_updates_if_stale(*rig.app);  // too recent: nothing starts
  rig.state->slot.clear_activity();
  // The pause leaves room for a pass that check_updates_if_stale might have queued before the slot
  // was cleared.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(rig.desktop.events().empty());
}

TEST(Updater, BenignErrorsAreNetworkAndCancellation) {
  // Network, unreachable, 503, 429 and cancellation are benign; 404, disk full and invalid data
  // are not.
  EXPECT_TRUE(is_benign_update_error(error::Network{"x"}));
  EXPECT_TRUE(is_benign_update_error(error::Unreachable{"x"}));
  EXPECT_TRUE(is_benign_update_error(http_status_error("u", 503)));
  EXPECT_TRUE(is_benign_update_error(http_status_error("u", 429)));
  EXPECT_TRUE(is_benign_update_error(error::Cancelled{}));
  EXPECT_FALSE(is_benign_update_error(http_status_error("u", 404)));
  EXPECT_FALSE(is_benign_update_error(error::DiskFull{1, 0}));
  EXPECT_FALSE(is_benign_update_error(invalid_data("x")));
}

}  // namespace
}  // namespace tess::shell::testing

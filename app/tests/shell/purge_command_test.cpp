#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fs/write_atomic.hpp"
#include "shell/catalog_tasks.hpp"
#include "shell/purge_command.hpp"
#include "shell_rig.hpp"
#include "support/log_capture.hpp"

namespace tess::shell::testing {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kCommandsTarget = "tess_launcher_lib::commands";

// Something in each of the desktop's folders of the application, as the web view and the log leave them.
void fill_desktop_folders(const App& app) {
  for (const auto& folder : {app.folders.data, app.folders.cache, app.folders.logs}) {
    ASSERT_TRUE(fs::write_atomic(*folder / "état" / "store", "x"));
  }
}

bool any_desktop_folder(const App& app) {
  for (const auto& folder : {app.folders.data, app.folders.local_data, app.folders.cache, app.folders.logs}) {
    if (stdfs::exists(*folder)) return true;
  }
  return false;
}

// Only an argument that is "--purge-data" itself, after the program path, asks for the purge.
TEST(PurgeData, OnlyTheExactSwitchAfterTheProgramPathStartsThePurge) {
  struct Case {
    std::vector<const char*> argv;
    bool purge;
  };
  const Case cases[] = {
      {{"tess-launcher", "--purge-data"}, true},
      {{"tess-launcher", "--minimized", "--purge-data"}, true},
      {{"tess-launcher"}, false},
      {{"tess-launcher", "--purge-data=1"}, false},
      {{"tess-launcher", "--PURGE-DATA"}, false},
      {{"tess-launcher", "--purge-datax"}, false},
      {{"tess-launcher", "-purge-data"}, false},
      {{"tess-launcher", " --purge-data"}, false},
      {{"/opt/launcher/--purge-data"}, false},
      {{"--purge-data", "--minimized"}, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* arg : c.argv) line += std::string(arg) + " ";
    EXPECT_EQ(purge_mode_requested(static_cast<int>(c.argv.size()), c.argv.data()), c.purge) << line;
  }
}

TEST(PurgeData, RemovesEverythingTurnsLaunchAtLoginOffAndQuits) {
  ShellRig rig({}, "TessLauncher");
  test::LogCapture logs;
  rig.launch_at_login.enabled = true;
  fill_desktop_folders(*rig.app);
  ASSERT_TRUE(fs::write_atomic(rig.data_dir / "instances" / "alpha" / "instance.json", "{}"));
  const auto install = rig.state->launcher->current_install_token();

  EXPECT_EQ(rig.call("purge_data"), R"({"ok":null})");
  EXPECT_TRUE(install.cancel.is_cancelled());
  EXPECT_FALSE(stdfs::exists(rig.data_dir));
  EXPECT_FALSE(any_desktop_folder(*rig.app));
  EXPECT_FALSE(rig.launch_at_login.enabled);
  EXPECT_TRUE(logs.events(log::Level::Warn, kCommandsTarget).empty());
  EXPECT_EQ(rig.desktop.wait_for_quit(), 0);
}

TEST(PurgeData, LeftoversAreLoggedAndTheProgramStillQuits) {
  // The rig's data directory is not named like the launcher's, so the core purge refuses to remove it.
  ShellRig rig;
  test::LogCapture logs;
  fill_desktop_folders(*rig.app);

  EXPECT_EQ(rig.call("purge_data"), R"({"ok":null})");
  const auto warnings = logs.events(log::Level::Warn, kCommandsTarget);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "purge left [\"" + rig.data_dir.string() + "\"]");
  EXPECT_TRUE(stdfs::exists(rig.data_dir));
  EXPECT_FALSE(any_desktop_folder(*rig.app));
  EXPECT_EQ(rig.desktop.wait_for_quit(), 0);
}

TEST(PurgeData, AFailedPurgeLeavesALauncherThatAnswersItsCommands) {
  ShellRig rig({}, "TessLauncher");
  rig.launch_at_login.enabled = true;
  rig.launch_at_login.broken = true;  // the purge's body throws once the data folder has gone

  EXPECT_EQ(rig.call("purge_data"),
            R"({"err":{"code":"internal","message":"the start-at-login entry cannot be changed"}})");
  EXPECT_FALSE(rig.desktop.quit_code());
  // Commands of every kind are answered again: on the blocking pool, on the task pool, with requests.
  EXPECT_EQ(rig.call("get_install_status", R"({"modeId":"alpha"})"), R"({"ok":{"state":"notInstalled"}})");
  EXPECT_EQ(rig.call("stop_game"), R"({"ok":null})");
  EXPECT_FALSE(rig.state->launcher->is_shut_down());
  EXPECT_FALSE(rig.state->launcher->current_install_token().cancel.is_cancelled());
  // And the background work runs again: the catalog refresh passes at once.
  const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
  while (rig.state->catalog_refresh.stale(kCatalogRefreshPeriod) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(rig.state->catalog_refresh.stale(kCatalogRefreshPeriod));
}

TEST(PurgeData, RefusedWhileTheSlotIsTakenTouchingNothing) {
  ShellRig rig({}, "TessLauncher");
  rig.launch_at_login.enabled = true;
  fill_desktop_folders(*rig.app);
  const auto install = rig.state->launcher->current_install_token();

  ASSERT_TRUE(rig.state->slot.try_begin_activity("beta"));
  EXPECT_EQ(rig.call("purge_data"), R"({"err":{"code":"busy","message":"beta is installing"}})");
  ASSERT_FALSE(rig.state->slot.register_running_game(std::make_shared<FakeGame>(),
                                                     std::make_shared<std::atomic<bool>>(false)));
  EXPECT_EQ(rig.call("purge_data"), R"({"err":{"code":"already_running","message":"beta is running"}})");

  EXPECT_FALSE(install.cancel.is_cancelled());
  EXPECT_TRUE(stdfs::exists(rig.data_dir / "cache"));
  EXPECT_TRUE(any_desktop_folder(*rig.app));
  EXPECT_TRUE(rig.launch_at_login.enabled);
  EXPECT_EQ(rig.launch_at_login.changes, 0);
  EXPECT_FALSE(rig.desktop.quit_code());
}

}  // namespace
}  // namespace tess::shell::testing

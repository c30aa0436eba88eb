/*
 * Tests for the launcher's shared state: opening it on a temporary data directory, then reading
 * back the platform, endpoints and HTTP client it holds, handing out per-mode locks, and
 * cancelling installs through tokens. Most tests open a launcher with open_launcher. One builds it
 * with build_launcher and explicit settings, so loopback hosts and another platform can be
 * checked. The platform checks expect a Linux x86_64 host.
 */
#include "launcher/launcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "build_settings/version.hpp"
#include "support/temp_dir.hpp"

namespace tess::launcher {
namespace {

// Opens a launcher on the temporary directory and reports the error text through the test if
// opening fails.
std::unique_ptr<Launcher> open(const test::TempDir& dir) {
  auto launcher = open_launcher(dir.path());
  EXPECT_TRUE(launcher) << core_error_display(launcher.error());
  return std::move(*launcher);
}

TEST(Launcher, HoldsTheDataDirectoryTheStoreTheClientAndTheHostPlatform) {
  test::TempDir dir;
  auto launcher = open(dir);
  EXPECT_EQ(launcher->data_dir(), dir.path());
  EXPECT_NE(launcher->secrets(), nullptr);
  EXPECT_NE(launcher->net().client, nullptr);
  // The launcher-wide cancel starts out clear, and the cancel test below shows cancel_install
  // never sets it.
  EXPECT_FALSE(launcher->net().cancel.is_cancelled());
  EXPECT_EQ(launcher->net().client->settings().user_agent,
            "TessLauncher/" + std::string(build_settings::launcher_version()));

  const auto& platform = launcher->platform();
  EXPECT_EQ(platform.os_name, "linux");
  EXPECT_EQ(platform.arch, "x86_64");
  EXPECT_EQ(platform.java_platform_key, "linux");
  EXPECT_EQ(platform.java_executable, std::filesystem::path("bin") / "java");
  EXPECT_EQ(platform.classpath_separator, ':');
  const auto& endpoints = launcher->endpoints();
  EXPECT_EQ(endpoints.modrinth_api_base, endpoints::modrinth_api_base());
  EXPECT_EQ(endpoints.fabric_meta_base, endpoints::fabric_meta_base());
  EXPECT_EQ(endpoints.mojang.version_manifest_url, endpoints::mojang_endpoints_default().version_manifest_url);
  EXPECT_EQ(endpoints.microsoft.token_url, endpoints::microsoft_endpoints().token_url);
  EXPECT_EQ(endpoints.network.api_base, endpoints::network_api_endpoints().api_base);

  // Opening touches neither the data directory nor the keyring.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Launcher, TestsCanBuildTheStateOnLoopbackWithAnotherPlatform) {
  test::TempDir dir;
  LauncherSettings settings;
  // Every service host points at one loopback base, so each endpoint becomes that base plus its
  // own path, as the two URL checks below show.
  settings.endpoints = endpoints::build_endpoints(endpoints::Hosts::all_at("http://127.0.0.1:8123"));
  settings.platform = platform::Platform{"windows", "x86_64", "windows-x64", "bin/java.exe", ';'};
  // The platform and endpoints come from the settings as given, which is how a test on Linux can
  // see a Windows platform with ';' as the classpath separator.
  auto launcher = build_launcher(dir.path(), nullptr, settings);
  EXPECT_EQ(launcher->platform().os_name, "windows");
  EXPECT_EQ(launcher->platform().classpath_separator, ';');
  EXPECT_EQ(launcher->endpoints().modrinth_api_base, "http://127.0.0.1:8123/v2");
  EXPECT_EQ(launcher->endpoints().microsoft.token_url, "http://127.0.0.1:8123/oauth20_token.srf");
}

TEST(Launcher, OneLockPerModeMadeOnFirstUseAndKept) {
  test::TempDir dir;
  auto launcher = open(dir);
  // Each lock is created on a mode's first request and kept. Asking again for that mode returns
  // the same pointer, so holders on different threads contend on one mutex.
  auto survie = launcher->instance_lock("survie");
  EXPECT_EQ(launcher->instance_lock("survie"), survie);
  auto skyblock = launcher->instance_lock("skyblock");
  EXPECT_NE(skyblock, survie);
  // A mode's mods-file lock is a different object from its instance lock, so holding one does not
  // block the other.
  EXPECT_NE(launcher->mods_file_lock("survie"), survie);
  EXPECT_EQ(launcher->mods_file_lock("survie"), launcher->mods_file_lock("survie"));

  // While one holder works on a mode, a second one of that mode waits; another mode does not.
  std::unique_lock held(*survie);
  // The flags are atomic because worker threads write them while this thread reads them.
  std::atomic<bool> other_mode = false;
  std::atomic<bool> same_mode = false;
  std::thread a([&] {
    std::lock_guard guard(*launcher->instance_lock("skyblock"));
    other_mode = true;
  });
  std::thread b([&] {
    std::lock_guard guard(*launcher->instance_lock("survie"));
    same_mode = true;
  });
  // Only a is joined before the checks. Thread b is still blocked on survie's lock, so same_mode
  // stays false until held is released.
  a.join();
  EXPECT_TRUE(other_mode);
  EXPECT_FALSE(same_mode);
  held.unlock();
  b.join();
  EXPECT_TRUE(same_mode);
}

TEST(Launcher, CancellingEndsTheInstallsThatHoldTheTokenButNotLaterOnes) {
  test::TempDir dir;
  auto launcher = open(dir);
  // Both tokens are taken before any cancel and share the launcher's client, so a single
  // cancel_install reaches both.
  auto running = launcher->current_install_token();
  auto also_running = launcher->current_install_token();
  EXPECT_EQ(running.client, launcher->net().client);
  EXPECT_FALSE(running.cancel.is_cancelled());

  // A pipeline waiting on its token wakes when the install is cancelled.
  std::atomic<bool> woke_cancelled = false;
  // sleep_for returns false when it is cancelled, so woke_cancelled turns true only if the
  // one-hour wait ends early through the cancel.
  std::thread waiter([&] { woke_cancelled = !running.cancel.sleep_for(std::chrono::hours(1)); });
  launcher->cancel_install();
  waiter.join();
  EXPECT_TRUE(woke_cancelled);
  EXPECT_TRUE(running.cancel.is_cancelled());
  EXPECT_TRUE(also_running.cancel.is_cancelled());

  // A token taken after the cancel carries a fresh, clear state, so the cancel ended only the
  // installs that held tokens at that moment.
  auto later = launcher->current_install_token();
  EXPECT_FALSE(later.cancel.is_cancelled());
  EXPECT_FALSE(launcher->net().cancel.is_cancelled());

  // With nothing running, a cancel changes nothing anyone can see.
  launcher->cancel_install();
  // After a cancel with no running install, a new token is still clear and the launcher-wide
  // cancel is untouched.
  EXPECT_FALSE(launcher->current_install_token().cancel.is_cancelled());
  EXPECT_FALSE(launcher->net().cancel.is_cancelled());
}

}  // namespace
}  // namespace tess::launcher

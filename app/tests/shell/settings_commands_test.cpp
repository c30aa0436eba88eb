#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fs/data_dir.hpp"
#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "instance/record.hpp"
#include "shell_rig.hpp"

namespace tess::shell::testing {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kDefaults =
    R"({"memoryAuto":true,"maxMemoryMb":4096,"perMode":{},"modeOrder":[],"launchAtLogin":true,"closeToTray":true,)"
    R"("discordPresence":true})";

std::string ok(std::string_view value) { return fmt::format(R"({{"ok":{}}})", value); }

std::string settings_arg(std::string_view settings) { return fmt::format(R"({{"settings":{}}})", settings); }

std::string config_text(const ShellRig& rig) {
  auto text = fs::read_file(fs::config_file(rig.data_dir));
  return text ? *text : "(no file)";
}

// Whether the presence task would have been woken since the receiver last looked.
bool presence_woken(PresenceSender::Receiver& receiver) {
  return receiver.changed(rt::CancelToken(), std::chrono::steady_clock::now()) == rt::WatchWait::Changed;
}

TEST(SettingsCommands, SetSettingsStoresWhatItIsGivenWithDefaultsForTheRest) {
  ShellRig rig;
  EXPECT_EQ(rig.call("get_settings"), ok(kDefaults));
  const std::string wanted =
      R"({"memoryAuto":false,"maxMemoryMb":6144,"perMode":{"alpha":{"maxMemoryMb":2048},"beta":{"maxMemoryMb":null}},)"
      R"("modeOrder":["beta"],"launchAtLogin":true,"closeToTray":false,"discordPresence":true})";
  EXPECT_EQ(rig.call("set_settings", settings_arg(wanted)), ok(wanted));
  EXPECT_EQ(rig.call("get_settings"), ok(wanted));
  EXPECT_NE(config_text(rig).find("\"closeToTray\": false"), std::string::npos) << config_text(rig);

  EXPECT_EQ(rig.call("set_settings", settings_arg("{}")), ok(kDefaults));
  EXPECT_EQ(rig.call("get_settings"), ok(kDefaults));
  EXPECT_EQ(rig.call("set_settings", R"({"settings":{"maxMemoryMb":"lots"}})").rfind(
                R"({"err":"invalid args `settings` for command `set_settings`: )", 0),
            0u);
}

TEST(SettingsCommands, MemoryOutOfRangeIsRefusedAndChangesNothing) {
  ShellRig rig;
  ASSERT_EQ(rig.call("set_settings", settings_arg(R"({"closeToTray":false})")).rfind(R"({"ok")", 0), 0u);
  const std::string stored = rig.call("get_settings");
  const std::string file = config_text(rig);
  const auto range_error = [](std::string_view key) {
    return fmt::format(R"({{"err":{{"code":"invalid_data","message":"invalid data: {} must be between 1024 and 32768"}}}})",
                       key);
  };
  const std::pair<std::string_view, std::string> refused[] = {
      {R"({"maxMemoryMb":1023})", range_error("maxMemoryMb")},
      {R"({"maxMemoryMb":32769})", range_error("maxMemoryMb")},
      {R"({"maxMemoryMb":0,"perMode":{"a":{"maxMemoryMb":1}}})", range_error("maxMemoryMb")},
      {R"({"perMode":{"zeta":{"maxMemoryMb":64},"beta":{"maxMemoryMb":99999},"gamma":{"maxMemoryMb":null}}})",
       range_error("perMode.beta.maxMemoryMb")},
  };
  for (const auto& [settings, error] : refused) {
    EXPECT_EQ(rig.call("set_settings", settings_arg(settings)), error) << settings;
  }
  EXPECT_EQ(rig.call("get_settings"), stored);
  EXPECT_EQ(config_text(rig), file);
  for (std::string_view bound : {R"({"maxMemoryMb":1024})", R"({"maxMemoryMb":32768})"}) {
    EXPECT_EQ(rig.call("set_settings", settings_arg(bound)).rfind(R"({"ok")", 0), 0u) << bound;
  }
}

TEST(SettingsCommands, LaunchAtLoginAndPresenceFollowOnlyWhatChanged) {
  ShellRig rig;
  rig.launch_at_login.enabled = true;
  auto presence = rig.state->presence.subscribe();
  rig.call("set_settings", settings_arg("{}"));
  EXPECT_EQ(rig.launch_at_login.changes, 0);
  EXPECT_FALSE(presence_woken(presence));

  rig.call("set_settings", settings_arg(R"({"launchAtLogin":false,"discordPresence":false})"));
  EXPECT_FALSE(rig.launch_at_login.enabled);
  EXPECT_EQ(rig.launch_at_login.changes, 1);
  EXPECT_TRUE(presence_woken(presence));
  EXPECT_FALSE(rig.state->presence.get().enabled);

  // A refused save touches neither.
  rig.call("set_settings", settings_arg(R"({"maxMemoryMb":1,"launchAtLogin":true,"discordPresence":true})"));
  EXPECT_EQ(rig.launch_at_login.changes, 1);
  EXPECT_FALSE(presence_woken(presence));
}

TEST(SettingsCommands, ModeOrderKeepsTheCatalogsIdsInTheGivenOrder) {
  ShellRig rig;
  rig.call("set_settings", settings_arg(R"({"closeToTray":false})"));
  EXPECT_EQ(rig.call("set_mode_order", R"({"order":["beta","x","alpha","beta","Alpha"]})"), R"({"ok":null})");
  const std::string with_order =
      R"({"memoryAuto":true,"maxMemoryMb":4096,"perMode":{},"modeOrder":["beta","alpha","beta"],"launchAtLogin":true,)"
      R"("closeToTray":false,"discordPresence":true})";
  EXPECT_EQ(rig.call("get_settings"), ok(with_order));
  EXPECT_NE(config_text(rig).find("\"beta\""), std::string::npos);
  const std::string modes = rig.call("get_modes");
  EXPECT_LT(modes.find(R"("id":"beta")"), modes.find(R"("id":"alpha")"));

  EXPECT_EQ(rig.call("set_mode_order", R"({"order":["x"]})"), R"({"ok":null})");
  EXPECT_NE(rig.call("get_settings").find(R"("modeOrder":[],)"), std::string::npos);
}

TEST(InstanceCommands, PlaytimeIsZeroWithoutAnInstance) {
  ShellRig rig;
  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "alpha", instance::InstanceRecord{"1.21.1", 1, 5400000}));
  EXPECT_EQ(rig.call("get_playtime", R"({"modeId":"alpha"})"), R"({"ok":5400000})");
  EXPECT_EQ(rig.call("get_playtime", R"({"modeId":"beta"})"), R"({"ok":0})");
  EXPECT_EQ(rig.call("get_playtime", R"({"modeId":"no such mode"})"), R"({"ok":0})");
  EXPECT_EQ(rig.call("get_playtime", R"({"modeId":"../.."})"), R"({"ok":0})");
}

TEST(InstanceCommands, InstallStatusOfCatalogModesOnly) {
  ShellRig rig;
  EXPECT_EQ(rig.call("get_install_status", R"({"modeId":"alpha"})"), R"({"ok":{"state":"notInstalled"}})");
  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "alpha", instance::InstanceRecord{"1.20.1", 1, 0}));
  EXPECT_EQ(rig.call("get_install_status", R"({"modeId":"alpha"})"),
            R"({"ok":{"state":"updateAvailable","installed":"1.20.1"}})");
  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "alpha", instance::InstanceRecord{"1.21.1", 1, 0}));
  ASSERT_TRUE(fs::write_atomic(*fs::client_jar_file(rig.data_dir, "1.21.1"), "jar"));
  EXPECT_EQ(rig.call("get_install_status", R"({"modeId":"alpha"})"), R"({"ok":{"state":"ready"}})");

  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "gone", instance::InstanceRecord{"1.21.1", 1, 0}));
  EXPECT_EQ(rig.call("get_install_status", R"({"modeId":"gone"})"),
            R"({"err":{"code":"unknown_mode","message":"unknown mode gone"}})");
}

TEST(InstanceCommands, UninstallRemovesTheInstanceAndKeepsSharedFiles) {
  ShellRig rig;
  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "alpha", instance::InstanceRecord{"1.21.1", 1, 0}));
  ASSERT_TRUE(fs::write_atomic(*fs::instance_dir(rig.data_dir, "alpha") / "mods" / "über.jar", "mod"));
  ASSERT_TRUE(fs::write_atomic(*fs::client_jar_file(rig.data_dir, "1.21.1"), "jar"));
  rig.call("set_mode_order", R"({"order":["alpha"]})");

  EXPECT_EQ(rig.call("uninstall", R"({"modeId":"alpha"})"), R"({"ok":null})");
  EXPECT_FALSE(stdfs::exists(*fs::instance_dir(rig.data_dir, "alpha")));
  EXPECT_TRUE(stdfs::exists(*fs::client_jar_file(rig.data_dir, "1.21.1")));
  EXPECT_NE(rig.call("get_settings").find(R"("modeOrder":["alpha"])"), std::string::npos);
  EXPECT_EQ(rig.call("uninstall", R"({"modeId":"beta"})"), R"({"ok":null})");  // never installed
  EXPECT_EQ(rig.call("uninstall", R"({"modeId":"nope"})"), R"({"err":{"code":"unknown_mode","message":"unknown mode nope"}})");
  EXPECT_FALSE(rig.state->slot.activity_conflict());  // the slot is free again after each
}

TEST(InstanceCommands, UninstallChecksTheSlotBeforeTheCatalog) {
  ShellRig rig;
  ASSERT_TRUE(instance::save_instance_record(rig.data_dir, "alpha", instance::InstanceRecord{"1.21.1", 1, 0}));
  ASSERT_TRUE(rig.state->slot.try_begin_activity("beta"));
  EXPECT_EQ(rig.call("uninstall", R"({"modeId":"alpha"})"), R"({"err":{"code":"busy","message":"beta is installing"}})");
  ASSERT_FALSE(rig.state->slot.register_running_game(std::make_shared<FakeGame>(),
                                                     std::make_shared<std::atomic<bool>>(false)));
  EXPECT_EQ(rig.call("uninstall", R"({"modeId":"alpha"})"), R"({"err":{"code":"already_running","message":"beta is running"}})");
  EXPECT_EQ(rig.call("uninstall", R"({"modeId":"nope"})"), R"({"err":{"code":"already_running","message":"beta is running"}})");
  EXPECT_TRUE(stdfs::exists(*fs::instance_dir(rig.data_dir, "alpha")));
  EXPECT_EQ(rig.state->slot.running_mode(), "beta");
}

}  // namespace
}  // namespace tess::shell::testing

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "mods/modpack.hpp"
#include "mods_rig.hpp"

namespace tess::shell::testing {
namespace {

struct WriteCall {
  const char* name;
  const char* args;
};

const WriteCall kWrites[] = {
    {"mods_install", R"("project":"P")"},
    {"mods_update", R"("project":"P")"},
    {"mods_set_version", R"("project":"P","version":"v")"},
    {"mods_set_enabled", R"("project":"P","enabled":false)"},
    {"mods_remove", R"("project":"P")"},
    {"mods_force_import", R"("paths":[])"},
};

std::string args(const std::string& mode, const WriteCall& call) {
  return R"({"modeId":")" + mode + R"(",)" + call.args + "}";
}

void run_game(ShellRig& rig, const std::string& mode) {
  ASSERT_TRUE(rig.state->slot.try_begin_activity(mode));
  ASSERT_FALSE(rig.state->slot.register_running_game(std::make_shared<FakeGame>(), std::make_shared<std::atomic<bool>>(false)));
}

TEST(ModsWriteCommands, RefuseAnUnknownModeThenAnyInstallationWithoutTouchingTheFiles) {
  ModsShellRig m;
  m.write("mods.json", mods_json(mod_entry("P", "v0")));
  for (const auto& call : kWrites) {
    EXPECT_EQ(m.rig.call(call.name, args("nope", call)), R"({"err":{"code":"mods","message":"unknown mode nope"}})")
        << call.name;
  }
  ASSERT_TRUE(m.rig.state->slot.try_begin_activity("beta"));
  for (const auto& call : kWrites) {
    EXPECT_EQ(m.rig.call(call.name, args("alpha", call)), R"({"err":{"code":"busy","message":"beta is installing"}})")
        << call.name;
  }
  EXPECT_EQ(m.read("mods.json"), mods_json(mod_entry("P", "v0")));
  EXPECT_EQ(m.modrinth.api_requests(), 0u);
  EXPECT_TRUE(m.rig.desktop.events().empty());
}

TEST(ModsWriteCommands, WhileTheModesGameRunsAChangeOnlyMarksThePendingSync) {
  ModsShellRig m;
  m.modrinth.add_version({"P", "p1", "1.0", "release", "2024-01-01T00:00:00Z", {"1.21.1"}, {"fabric"}, "p.jar", "p"});
  m.modrinth.add_version({"P", "p2", "2.0", "release", "2024-02-01T00:00:00Z", {"1.21.1"}, {"fabric"}, "p.jar", "p2"});
  m.modrinth.add_version({"D", "d1", "1.0", "release", "2024-01-01T00:00:00Z", {"1.21.1"}, {"fabric"}, "d.jar", "d"});
  m.modrinth.add_version({"N", "n1", "1.0", "release", "2024-03-01T00:00:00Z", {"1.21.1"}, {"fabric"}, "n.jar", "n"},
                         {{"D", std::nullopt, "required"}, {"LOST", std::nullopt, "required"}});
  m.write("mods.json", mods_json(mod_entry("P", "p1")));
  run_game(m.rig, "alpha");

  EXPECT_EQ(m.rig.call("mods_set_enabled", R"({"modeId":"alpha","project":"P","enabled":false})"), R"({"ok":null})");
  EXPECT_TRUE(std::filesystem::exists(m.instance / "mods.pending"));
  EXPECT_NE(m.read("mods.json").find(R"("enabled": false)"), std::string::npos);

  EXPECT_EQ(m.rig.call("mods_update", R"({"modeId":"alpha","project":"P"})"), R"({"ok":null})");
  EXPECT_EQ(m.rig.call("mods_set_version", R"({"modeId":"alpha","project":"P","version":"nope"})"),
            R"({"err":{"code":"mods","message":"mods error: nope is not a version of P for 1.21.1"}})");
  EXPECT_NE(m.read("mods.json").find(R"("version": "p2")"), std::string::npos);

  EXPECT_EQ(m.rig.call("mods_install", R"({"modeId":"alpha","project":"N"})"),
            R"({"ok":{"adds":["N","D"],"blockers":[{"kind":"missingDependency","project":"N","dep":"LOST"}],)"
            R"("conflicts":[],"installable":true}})");
  EXPECT_EQ(m.rig.call("mods_install", R"({"modeId":"alpha","project":"D"})"),
            R"({"ok":{"adds":["D"],"blockers":[],"conflicts":[],"installable":true}})");
  EXPECT_EQ(m.rig.call("mods_install", R"({"modeId":"alpha","project":"D"})"),
            R"({"err":{"code":"mods","message":"mods error: nothing to install for D"}})");
  EXPECT_EQ(m.rig.call("mods_remove", R"({"modeId":"alpha","project":"N"})"), R"({"ok":["N"]})");
  EXPECT_EQ(m.rig.call("mods_set_enabled", R"({"modeId":"alpha","project":"N","enabled":true})"),
            R"({"err":{"code":"mods","message":"mods error: N is not installed"}})");
  EXPECT_TRUE(m.rig.desktop.events_named("tess://progress").empty());
  EXPECT_FALSE(std::filesystem::exists(m.instance / "mods"));
}

TEST(ModsWriteCommands, AGameStartedWhileTheResyncWaitedForTheLockKeepsItsJars) {
  ModsShellRig m;
  m.write("mods.json", mods_json(mod_entry("P", "p1")));
  m.write("mods/p.jar", "loaded by the game");
  // A play holds the instance: the change passes the guard, then waits for the lock.
  auto lock = m.rig.state->launcher->instance_lock("alpha");
  std::unique_lock held(*lock);
  auto answer = std::async(std::launch::async, [&] {
    return m.rig.call("mods_set_enabled", R"({"modeId":"alpha","project":"P","enabled":false})");
  });
  for (int i = 0; i < 1000 && m.read("mods.json").find(R"("enabled": false)") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run_game(m.rig, "alpha");  // the play started the game and lets the instance go
  held.unlock();
  EXPECT_EQ(answer.get(), R"({"ok":null})");
  EXPECT_TRUE(std::filesystem::exists(m.instance / "mods.pending"));
  EXPECT_EQ(m.read("mods/p.jar"), "loaded by the game");
  EXPECT_TRUE(m.rig.desktop.events_named("tess://progress").empty());
}

TEST(ModsWriteCommands, AFailedResyncIsTheAnswerAndTheChangeStays) {
  ModsShellRig m;
  m.write("mods.json", mods_json(mod_entry("P", "p1")));
  run_game(m.rig, "beta");  // another mode's game: the change is synchronised at once
  // The network's modpack is not on this Modrinth: the resync fails on the list of its versions, and that
  // failure is the answer.
  const std::string answer = m.rig.call("mods_remove", R"({"modeId":"alpha","project":"P"})");
  EXPECT_EQ(answer, R"({"err":{"code":"not_found","message":"HTTP 404 for )" + m.modrinth.api_base() + "/project/" +
                        std::string(mods::modpack_project_id()) +
                        R"(/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.1%22%5D"}})");
  EXPECT_EQ(m.read("mods.json"), "{\n  \"schema\": 1,\n  \"mods\": []\n}");
  // The change waits for the next synchronisation (the next launch runs it), and the mods panel says so.
  EXPECT_TRUE(std::filesystem::exists(m.instance / "mods.pending"));
  const std::string overview = m.rig.call("mods_overview", R"({"modeId":"alpha"})");
  EXPECT_NE(overview.find(R"("pending":true)"), std::string::npos) << overview;
  EXPECT_FALSE(m.rig.desktop.events_named("tess://progress").empty());
}

TEST(ModsWriteCommands, ForcedJarsComeOnlyFromOfferedFoldersAndMarkARunningGame) {
  ModsShellRig m;
  const auto beta_mods = m.rig.dir / "instances" / "beta" / "mods";
  std::filesystem::create_directories(beta_mods);
  std::ofstream(beta_mods / "old.jar.disabled") << "old";
  std::ofstream(beta_mods / "new.jar") << "new";
  std::ofstream(m.rig.dir / "loose.jar") << "loose";
  const std::string old_jar = (beta_mods / "old.jar.disabled").string();
  const std::string new_jar = (beta_mods / "new.jar").string();

  run_game(m.rig, "beta");
  EXPECT_EQ(m.rig.call("mods_force_import", R"({"modeId":"alpha","paths":[")" + old_jar + R"("]})"), R"({"ok":["old.jar"]})");
  EXPECT_EQ(m.read("mods/old.jar"), "old");
  EXPECT_FALSE(std::filesystem::exists(m.instance / "mods.pending"));
  EXPECT_EQ(m.rig.call("mods_force_import", R"({"modeId":"beta","paths":[")" + new_jar + R"("]})").rfind(
                R"({"err":{"code":"invalid_data",)", 0),
            0u);  // a mode's own folder is not offered to it

  m.rig.state->slot.clear_activity();
  run_game(m.rig, "alpha");
  const std::string loose = (m.rig.dir / "loose.jar").string();
  EXPECT_EQ(m.rig.call("mods_force_import", R"({"modeId":"alpha","paths":[")" + new_jar + R"(",")" + old_jar + R"("]})"),
            R"({"ok":["new.jar"]})");
  EXPECT_TRUE(std::filesystem::exists(m.instance / "mods.pending"));
  EXPECT_EQ(m.rig.call("mods_force_import", R"({"modeId":"alpha","paths":[")" + loose + R"("]})").rfind(
                R"({"err":{"code":"invalid_data",)", 0),
            0u);
  EXPECT_FALSE(std::filesystem::exists(m.instance / "mods" / "loose.jar"));
}

}  // namespace
}  // namespace tess::shell::testing

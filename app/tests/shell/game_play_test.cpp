// The game commands over the core's own game side: installs from the fake services, and the stand-in game
// started by the real launch, supervised, stopped, crashed and taken over by a restarted launcher.

#include <gtest/gtest.h>

#include <signal.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

#include "accounts/accounts_store.hpp"
#include "fs/data_dir.hpp"
#include "launch/running_game.hpp"
#include "shell/console_feed.hpp"
#include "shell/game_commands.hpp"
#include "shell_rig.hpp"
#include "support/fake_network.hpp"
#include "support/stand_in_game.hpp"

namespace tess::shell::testing {
namespace {

std::string state(std::string_view mode, std::string_view name, std::string_view rest = "") {
  return fmt::format(R"({{"modeId":"{}","state":"{}","background":false{}}})", mode, name, rest);
}

std::string stage(std::string_view name) {
  return fmt::format(R"({{"kind":"stage","stage":"{}","background":false}})", name);
}

constexpr std::string_view kFinished = R"({"kind":"finished","background":false})";

// The events to every window, without the download counts (their batching is the engine's) and the console
// lines, which have their own order; each as "event payload".
std::vector<std::string> announcements(const FakeDesktop& desktop, std::size_t from = 0) {
  std::vector<std::string> out;
  const auto all = desktop.events();
  for (std::size_t i = from; i < all.size(); ++i) {
    const Emitted& e = all[i];
    if (e.event == "tess://game-log" || e.payload.starts_with(R"({"kind":"files")")) continue;
    out.push_back(e.event + " " + e.payload);
  }
  return out;
}

class GamePlay : public ::testing::Test {
 protected:
  GamePlay() : rig_(network_.endpoints()) {
    rig_.state->accounts.with(
        [](accounts::AccountsStore& s) { ASSERT_TRUE(accounts::accounts_add_offline(s, "Joueur")); });
  }

  // A test that failed half-way leaves no stand-in game running.
  void TearDown() override {
    stop_game(*rig_.app);
    rig_.desktop.wait_for([this](const std::vector<Emitted>&) { return !rig_.state->slot.running_mode(); });
  }

  // What the stand-in game of `mode` does once started.
  void script(std::string_view mode, std::initializer_list<std::string_view> lines) {
    const auto dir = fs::instance_dir(rig_.dir.path(), mode).value();
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "stand-in.script", std::ios::binary);
    for (const auto line : lines) out << line << "\n";
  }

  std::size_t states_shown() const { return rig_.desktop.events_named("tess://game-state").size(); }
  bool wait_states(std::size_t n) const { return rig_.desktop.wait_for_count("tess://game-state", n); }

  test::FakeNetwork network_;
  ShellRig rig_;
};

// The stages of a first install of the fake network's mode, in the order the pipeline reports them.
const std::vector<std::string> kInstallStages = {"resolving_version", "java", "client", "libraries",
                                                 "assets",            "mods", "loader", "mods"};

TEST_F(GamePlay, InstallAndRepairRunTheRealPipeline) {
  EXPECT_EQ(rig_.call("install", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(2));
  std::vector<std::string> expected = {"tess://game-state " + state("alpha", "installing")};
  for (const auto& s : kInstallStages) expected.push_back("tess://progress " + stage(s));
  expected.push_back("tess://game-state " + state("alpha", "stopped"));
  EXPECT_EQ(announcements(rig_.desktop), expected);
  EXPECT_FALSE(rig_.desktop.events_named("tess://progress").empty());
  EXPECT_FALSE(rig_.state->slot.activity_conflict());

  const std::size_t before = rig_.desktop.events().size();
  EXPECT_EQ(rig_.call("repair", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(4));
  const auto repaired = announcements(rig_.desktop, before);
  ASSERT_GE(repaired.size(), 2u);
  EXPECT_EQ(repaired.front(), "tess://game-state " + state("alpha", "verifying"));
  EXPECT_EQ(repaired.back(), "tess://game-state " + state("alpha", "stopped"));
  EXPECT_EQ(std::count(repaired.begin(), repaired.end(), "tess://progress " + std::string(kFinished)), 0);

  EXPECT_EQ(rig_.call("install", R"({"modeId":"closed"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(6));
  EXPECT_EQ(rig_.desktop.events_named("tess://game-state").back().payload,
            state("closed", "stopped", R"(,"error":{"code":"launch","message":"launch error: mode closed is not open yet"})"));
}

}  // namespace
}  // namespace tess::shell::testing

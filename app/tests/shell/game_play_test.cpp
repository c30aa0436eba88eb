// The game commands over the core's own game side: installs from the fake services, and the stand-in game
// started by the real launch, supervised, stopped, crashed and taken over by a restarted launcher.

#include <gmock/gmock.h>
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

// The vendor's runtime, whose bin/java starts the stand-in game in place of the loader.
test::VendorFixture stand_in_vendor(const std::filesystem::path& classes) {
  test::VendorFixture fixture = test::VendorFixture::small();
  for (auto& entry : fixture.runtime) {
    if (entry.path == "bin/java") entry.content = test::stand_in_java_script(classes);
  }
  return fixture;
}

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

// The game's lines among `events` as the console window got them, each as "stream line".
std::vector<std::string> console_lines(const std::vector<Emitted>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.event != "tess://game-log") continue;
    EXPECT_EQ(e.target, std::string(kConsoleWindow));
    auto batch = json::read_text<std::vector<LogLine>>(e.payload);
    EXPECT_TRUE(batch) << e.payload;
    if (!batch) continue;
    for (const auto& line : *batch) {
      out.push_back(fmt::format("{} {}", line.stream == LogLine::Stream::Stdout ? "stdout" : "stderr", line.line));
    }
  }
  return out;
}

class GamePlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    classes_ = new test::TempDir;
    test::compile_stand_in_game(classes_->path());
  }
  static void TearDownTestSuite() {
    delete classes_;
    classes_ = nullptr;
  }

  GamePlay() : network_(stand_in_vendor(classes_->path())), rig_(network_.endpoints()) {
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

  static test::TempDir* classes_;
  test::FakeNetwork network_;
  ShellRig rig_;
};

test::TempDir* GamePlay::classes_ = nullptr;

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

TEST_F(GamePlay, PlayInstallsStartsAndStopsTheStandInGame) {
  script("alpha", {"out prêt", "err attention: été", "hang"});
  EXPECT_EQ(rig_.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(2));
  ASSERT_TRUE(rig_.desktop.wait_for([](const std::vector<Emitted>& all) { return console_lines(all).size() >= 2; }));
  std::vector<std::string> expected = {"tess://game-state " + state("alpha", "installing")};
  for (const auto& s : kInstallStages) expected.push_back("tess://progress " + stage(s));
  expected.push_back("tess://progress " + stage("launching"));
  expected.push_back("tess://progress " + std::string(kFinished));
  expected.push_back("tess://game-state " + state("alpha", "running"));
  EXPECT_EQ(announcements(rig_.desktop), expected);
  // Each line on its own stream; the two pipes are read apart, so either may reach the console first.
  EXPECT_THAT(console_lines(rig_.desktop.events()),
              ::testing::UnorderedElementsAre("stdout prêt", "stderr attention: été"));
  const auto record = launch::load_running_game(rig_.dir.path());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mode_id, "alpha");
  EXPECT_EQ(rig_.call("get_game"), R"({"ok":)" + state("alpha", "running") + "}");

  EXPECT_EQ(rig_.call("stop_game"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(3));
  EXPECT_EQ(rig_.desktop.events_named("tess://game-state").back().payload,
            state("alpha", "stopped", R"(,"exitCode":137)"));  // ended by the launcher: no crash
  EXPECT_EQ(launch::load_running_game(rig_.dir.path()), std::nullopt);
  EXPECT_EQ(rig_.call("get_game"), R"({"ok":null})");
}

TEST_F(GamePlay, CrashIsReportedWithItsCauseAndTheNextPlayStartsFromTheSavedInstall) {
  script("alpha", {"err [main] chargement du monde", "crash"});
  EXPECT_EQ(rig_.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(3));
  const auto shown = rig_.desktop.events_named("tess://game-state");
  EXPECT_EQ(shown[1].payload, state("alpha", "running"));  // the exit waits for the hand-off
  EXPECT_EQ(shown[2].payload,
            state("alpha", "stopped",
                  R"(,"exitCode":1,"error":{"code":"game_crashed","message":"IOException: disk full"})"));
  EXPECT_FALSE(rig_.state->slot.activity_conflict());

  script("alpha", {"out encore", "exit 0"});
  const std::size_t before = rig_.desktop.events().size();
  EXPECT_EQ(rig_.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(6));
  EXPECT_EQ(announcements(rig_.desktop, before),
            (std::vector<std::string>{"tess://game-state " + state("alpha", "updating"),
                                      "tess://progress " + stage("launching"),
                                      "tess://progress " + std::string(kFinished),
                                      "tess://game-state " + state("alpha", "running"),
                                      "tess://game-state " + state("alpha", "stopped", R"(,"exitCode":0)")}));
}

TEST_F(GamePlay, QuitLeavesTheGameRunningAndTheNextLauncherTakesItOver) {
  script("alpha", {"out prêt", "hang"});
  EXPECT_EQ(rig_.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(2));
  const auto record = launch::load_running_game(rig_.dir.path());
  ASSERT_TRUE(record);

  rig_.restart();
  EXPECT_EQ(::kill(static_cast<pid_t>(record->pid), 0), 0);  // still running
  EXPECT_EQ(launch::load_running_game(rig_.dir.path()), record);
  reattach_running_game(*rig_.app);
  ASSERT_TRUE(wait_states(3));
  EXPECT_EQ(rig_.desktop.events_named("tess://game-state").back().payload, state("alpha", "running"));

  stop_game(*rig_.app);
  ASSERT_TRUE(wait_states(4));
  // A game of an earlier launcher run tells no exit code, so its end is no crash.
  EXPECT_EQ(rig_.desktop.events_named("tess://game-state").back().payload, state("alpha", "stopped"));
  EXPECT_EQ(launch::load_running_game(rig_.dir.path()), std::nullopt);
  EXPECT_EQ(states_shown(), 4u);
}

// What Modrinth holds the reply to while the player plays: a mods command of the mode, or the page's reads.
struct HeldOnModrinth {
  std::string_view what;
  std::string path;
  std::string command;
  std::string args;
  std::size_t calls;
  std::size_t on_the_peer;  // calls that reach Modrinth while the others wait for a permit
};

void PrintTo(const HeldOnModrinth& held, std::ostream* out) { *out << held.what; }

class PlayWhileModrinthHolds : public GamePlay, public ::testing::WithParamInterface<HeldOnModrinth> {};

// The play still synchronises the mode's pending change and starts the game while those calls wait: a
// command waiting on Modrinth holds no lock of the mods files, and the page's reads always leave a Modrinth
// permit to the play.
TEST_P(PlayWhileModrinthHolds, TheGameRunsBeforeModrinthAnswers) {
  const HeldOnModrinth& held = GetParam();
  EXPECT_EQ(rig_.call("install", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(2));
  // A change the player made while the game ran waits for this play.
  const auto instance = fs::instance_dir(rig_.dir.path(), "alpha").value();
  std::ofstream(instance / "mods.json") << network_.player_mods_json();
  std::ofstream(instance / "mods.pending");
  script("alpha", {"hang"});

  test::FakeHttpServer& modrinth = network_.modrinth().api();
  const HeldReplies holding(modrinth, held.path);
  std::vector<std::future<std::string>> waiting;
  for (std::size_t i = 0; i < held.calls; ++i) waiting.push_back(rig_.call_async(held.command, held.args));
  ASSERT_TRUE(modrinth.wait_for_count(held.path, held.on_the_peer));

  EXPECT_EQ(rig_.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(4));
  EXPECT_EQ(rig_.desktop.events_named("tess://game-state").back().payload, state("alpha", "running"));
  EXPECT_FALSE(std::filesystem::exists(instance / "mods.pending"));
  for (auto& call : waiting) EXPECT_FALSE(ShellRig::answered(call)) << "Modrinth answered before the game ran";

  modrinth.release_all();
  for (auto& call : waiting) EXPECT_NE(ShellRig::wait(call), "(no answer)");
}

const std::string kLithium(test::FakeModrinth::kLithium);
// A project the network's modpack does not ship.
const std::string kNewMod = "XtraMod1";

INSTANTIATE_TEST_SUITE_P(
    HeldCalls, PlayWhileModrinthHolds,
    ::testing::Values(
        HeldOnModrinth{"overview", "/v2/projects", "mods_overview", R"({"modeId":"alpha"})", 1, 1},
        HeldOnModrinth{"install", "/v2/project/" + kNewMod + "/version", "mods_install",
                       R"({"modeId":"alpha","project":")" + kNewMod + R"("})", 1, 1},
        HeldOnModrinth{"reads", "/v2/project/" + kLithium + "/version", "mods_project",
                       R"({"modeId":"alpha","project":")" + kLithium + R"("})", 12, 3}),
    [](const ::testing::TestParamInfo<HeldOnModrinth>& held) { return std::string(held.param.what); });

}  // namespace
}  // namespace tess::shell::testing

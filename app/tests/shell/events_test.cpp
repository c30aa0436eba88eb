/*
 * Tests how the shell turns game, install and sign-in activity into events for its pages.
 * Game-state and progress payloads are checked byte for byte, including which optional keys appear
 * and the background flag. The game event sink batches output lines toward the console window, and
 * when the game exits it decides whether the exit counts as a crash. That decision depends on the
 * exit code, the shared stop flag, whether the game was taken over, and whether the slot already
 * holds a registered game. Sign-in outcomes go to every page, tagged by state.
 */
#include <gtest/gtest.h>

#include <thread>

#include "install/progress.hpp"
#include "json/json.hpp"
#include "shell/events.hpp"
#include "shell_rig.hpp"
#include "support/log_capture.hpp"

namespace tess::shell::testing {
namespace {

// exitCode appears only when a code is passed, error only when an error is passed, and
// std::nullopt leaves exitCode out entirely.
TEST(Events, GameStatePayloadsCarryExitCodeAndErrorOnlyWhenKnown) {
  ShellRig rig;
  set_game_state(*rig.app, "alpha", GameState::Installing);
  set_game_state(*rig.app, "alpha", GameState::Stopped, 0);
  // The quotes inside the message come out escaped in the JSON.
  set_game_state(*rig.app, "alpha", GameState::Stopped, -1, command_error("game_crashed", "boom \"x\""));
  set_game_state(*rig.app, "alpha", GameState::Stopped, std::nullopt, command_error("launch", "no"));
  // Background updates use their own emitter, which sets background to true and takes no exit
  // code.
  emit_background_game_state(*rig.app, "beta", GameState::Updating);
  emit_background_game_state(*rig.app, "beta", GameState::Stopped, command_error("disk_full", "full"));
  const std::vector<Emitted> expected = {
      {"tess://game-state", R"({"modeId":"alpha","state":"installing","background":false})", std::nullopt},
      {"tess://game-state", R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":0})", std::nullopt},
      {"tess://game-state",
       R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":-1,"error":{"code":"game_crashed","message":"boom \"x\""}})",
       std::nullopt},
      {"tess://game-state",
       R"({"modeId":"alpha","state":"stopped","background":false,"error":{"code":"launch","message":"no"}})",
       std::nullopt},
      {"tess://game-state", R"({"modeId":"beta","state":"updating","background":true})", std::nullopt},
      {"tess://game-state",
       R"({"modeId":"beta","state":"stopped","background":true,"error":{"code":"disk_full","message":"full"}})",
       std::nullopt},
  };
  EXPECT_EQ(rig.desktop.events(), expected);
}

// The flag is added after the record's own fields, and file progress keeps snake_case keys.
TEST(Events, ProgressSinkAppendsItsBackgroundFlagToTheRecord) {
  ShellRig rig;
  auto sink = make_progress_sink(*rig.app, false);
  auto background = make_progress_sink(*rig.app, true);
  sink(install::InstallProgress{install::StageProgress{install::InstallStage::Java}});
  background(install::InstallProgress{install::StageProgress{install::InstallStage::Java}});
  sink(install::InstallProgress{net::FilesProgress{1, 2, 30, 40}});
  sink(install::InstallProgress{install::FinishedProgress{}});
  std::vector<std::string> payloads;
  for (const auto& e : rig.desktop.events_named("tess://progress")) payloads.push_back(e.payload);
  EXPECT_EQ(payloads, (std::vector<std::string>{
                          R"({"kind":"stage","stage":"java","background":false})",
                          R"({"kind":"stage","stage":"java","background":true})",
                          R"({"kind":"files","done_files":1,"total_files":2,"done_bytes":30,"total_bytes":40,"background":false})",
                          R"({"kind":"finished","background":false})"}));
}

// Parses each game-log payload as a JSON array and returns its length, one entry per event in
// order.
std::vector<std::size_t> batch_sizes(const FakeDesktop& desktop) {
  std::vector<std::size_t> sizes;
  for (const auto& e : desktop.events_named("tess://game-log")) {
    sizes.push_back(json::read_bytes<json::Value>(e.payload)->if_array()->size());
  }
  return sizes;
}

// 1200 lines with batches of at most 500 need at least three batches, since 1200 / 500 is 2.4.
// Every event targets the console, and the line numbers run on without a gap across batches.
TEST(Events, GameOutputReachesOnlyTheConsoleInOrderedBatchesOfAtMost500) {
  ShellRig rig;
  {
    auto sink = make_game_event_sink(*rig.app, "alpha", std::make_shared<std::atomic<bool>>(false), false);
    for (int i = 0; i < 1200; ++i) sink(GameEvent{GameEvent::Stdout{"line " + std::to_string(i)}});
    ASSERT_TRUE(rig.desktop.wait_for([](const std::vector<Emitted>& all) {
      std::size_t lines = 0;
      // Counts opening braces as lines, because each line is one JSON object and the text "line N"
      // contains no brace.
      for (const auto& e : all) lines += std::count(e.payload.begin(), e.payload.end(), '{');
      return lines >= 1200;
    }));
  }
  std::size_t total = 0;
  int next = 0;
  for (const auto& e : rig.desktop.events()) {
    EXPECT_EQ(e.event, "tess://game-log");
    EXPECT_EQ(e.target, "console");
    const auto batch = json::read_bytes<json::Value>(e.payload);
    for (const auto& line : *batch->if_array()) {
      EXPECT_EQ(json::write_compact(line), R"({"line":"line )" + std::to_string(next++) + R"(","stream":"stdout"})");
    }
  }
  for (auto size : batch_sizes(rig.desktop)) {
    EXPECT_LE(size, 500u);
    total += size;
  }
  EXPECT_EQ(total, 1200u);
  EXPECT_GE(batch_sizes(rig.desktop).size(), 3u);
}

TEST(Events, ALoneLineIsSentWithoutWaitingForMore) {
  ShellRig rig;
  auto sink = make_game_event_sink(*rig.app, "alpha", std::make_shared<std::atomic<bool>>(false), false);
  // One line is delivered on its own without waiting for more, and the non-ASCII é comes through
  // unescaped.
  sink(GameEvent{GameEvent::Stderr{"only é"}});
  ASSERT_TRUE(rig.desktop.wait_for_count("tess://game-log", 1));
  EXPECT_EQ(rig.desktop.events().front(),
            (Emitted{"tess://game-log", R"([{"stream":"stderr","line":"only é"}])", "console"}));
}

TEST(Events, ABatchTheConsoleCannotTakeIsLoggedAndDropped) {
  ShellRig rig;
  test::LogCapture logs;
  // From here on the fake desktop records each delivery but reports it as failed with this text.
  rig.desktop.fail_deliveries("the console's page is gone");
  auto sink = make_game_event_sink(*rig.app, "alpha", std::make_shared<std::atomic<bool>>(false), false);
  sink(GameEvent{GameEvent::Stdout{"first"}});
  ASSERT_TRUE(rig.desktop.wait_for_count("tess://game-log", 1));
  const auto warnings = logs.events(log::Level::Warn, "tess_launcher_lib::logs");
  ASSERT_EQ(warnings.size(), 1u);
  // The warning counts the lines that were lost and repeats the delivery error.
  EXPECT_EQ(warnings[0].message, "cannot deliver 1 game log lines: the console's page is gone");
  // No retry: the next batch carries only its own line.
  sink(GameEvent{GameEvent::Stdout{"second"}});
  ASSERT_TRUE(rig.desktop.wait_for_count("tess://game-log", 2));
  EXPECT_EQ(rig.desktop.events_named("tess://game-log")[1].payload, R"([{"stream":"stdout","line":"second"}])");
}

// code is the exit code or none, stopped presets the shared stop flag as if the player had asked,
// adopted marks a game taken over instead of started here, payload is the expected first
// game-state event, and crash_logged says whether one Error record is expected.
struct ExitCase {
  const char* name;
  std::optional<std::int32_t> code;
  bool stopped;
  bool adopted;
  const char* payload;
  bool crash_logged;
};

class GameExitTest : public ::testing::TestWithParam<ExitCase> {};

// Each case sends a stderr line, a stdout line and an exit. A crash message is "code N" or "no
// code", followed by the stderr tail joined with "|"; stdout lines never enter it. Every case
// frees the slot.
TEST_P(GameExitTest, TellsACrashFromANormalEnd) {
  const ExitCase& c = GetParam();
  ShellRig rig;
  test::LogCapture logs;
  ASSERT_TRUE(rig.state->slot.try_begin_activity("alpha"));
  auto stop = std::make_shared<std::atomic<bool>>(c.stopped);
  auto sink = make_game_event_sink(*rig.app, "alpha", stop, c.adopted);
  EXPECT_FALSE(rig.state->slot.register_running_game(std::make_shared<FakeGame>(), stop));
  sink(GameEvent{GameEvent::Stderr{"Exception in thread main"}});
  sink(GameEvent{GameEvent::Stdout{"bye"}});
  sink(GameEvent{GameEvent::Exit{c.code}});
  EXPECT_EQ(rig.desktop.events_named("tess://game-state").at(0).payload, c.payload);
  EXPECT_FALSE(rig.state->slot.activity_conflict());
  EXPECT_EQ(logs.events(log::Level::Error, "tess_launcher_lib::commands").size(), c.crash_logged ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, GameExitTest,
    ::testing::Values(
        ExitCase{"Crash", 1, false, false,
                 R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":1,"error":{"code":"game_crashed","message":"code 1|Exception in thread main"}})",
                 true},
        ExitCase{"StoppedByThePlayer", 1, true, false,
                 R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":1})", false},
        ExitCase{"CleanExit", 0, false, false, R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":0})",
                 false},
        ExitCase{"NoCodeOfAGameStartedHere", std::nullopt, false, false,
                 R"({"modeId":"alpha","state":"stopped","background":false,"error":{"code":"game_crashed","message":"no code|Exception in thread main"}})",
                 true},
        ExitCase{"NoCodeOfAGameTakenOver", std::nullopt, false, true,
                 R"({"modeId":"alpha","state":"stopped","background":false})", false},
        ExitCase{"CrashOfAGameTakenOver", 2, false, true,
                 R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":2,"error":{"code":"game_crashed","message":"code 2|Exception in thread main"}})",
                 true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Events, TheErrorTailKeepsTheLast60LinesForTheSummary) {
  ShellRig rig;
  ASSERT_TRUE(rig.state->slot.try_begin_activity("alpha"));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto sink = make_game_event_sink(*rig.app, "alpha", stop, false);
  EXPECT_FALSE(rig.state->slot.register_running_game(std::make_shared<FakeGame>(), stop));
  for (int i = 0; i < 70; ++i) sink(GameEvent{GameEvent::Stderr{std::to_string(i)}});
  sink(GameEvent{GameEvent::Exit{9}});
  const std::string payload = rig.desktop.events_named("tess://game-state").at(0).payload;
  EXPECT_NE(payload.find(R"("message":"code 9|10|11|)"), std::string::npos) << payload;
  EXPECT_NE(payload.find(R"(|69"})"), std::string::npos) << payload;
}

// With no activity in the slot, an exit only produces a warning and no game-state event.
TEST(Events, AnExitWithNothingRunningIsOnlyLogged) {
  ShellRig rig;
  test::LogCapture logs;
  auto sink = make_game_event_sink(*rig.app, "alpha", std::make_shared<std::atomic<bool>>(false), false);
  sink(GameEvent{GameEvent::Exit{0}});
  EXPECT_TRUE(rig.desktop.events_named("tess://game-state").empty());
  const auto warnings = logs.events(log::Level::Warn, "tess_launcher_lib::commands");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "exit of alpha reported with nothing running");
}

// The exit arrives before the game is registered, so nothing is emitted yet; registration returns
// the deferred exit, code 4 with the summary "code 4".
TEST(Events, AnExitBeforeRegistrationIsDeferred) {
  ShellRig rig;
  ASSERT_TRUE(rig.state->slot.try_begin_activity("alpha"));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto sink = make_game_event_sink(*rig.app, "alpha", stop, false);
  sink(GameEvent{GameEvent::Exit{4}});
  EXPECT_TRUE(rig.desktop.events_named("tess://game-state").empty());
  EXPECT_EQ(rig.state->slot.register_running_game(std::make_shared<FakeGame>(), stop), (GameExit{4, "code 4"}));
}

}  // namespace
}  // namespace tess::shell::testing

namespace tess::shell::testing {
namespace {

// Each outcome carries a state tag and no target window. Success carries the account with its kind
// in lowercase, and an error carries the command error unchanged, accents included.
TEST(Events, SignInOutcomesAreTaggedByState) {
  ShellRig rig;
  const auto uuid = json::from_value<json::Uuid>(json::Value("069a79f4-44e9-4726-a5be-fca90e38aaf5"));
  ASSERT_TRUE(uuid);
  emit_ms_login(*rig.app, MsLoginEvent{MsLoginSuccess{accounts::Account{accounts::AccountKind::Microsoft, "Steve", *uuid}}});
  emit_ms_login(*rig.app, MsLoginEvent{MsLoginError{command_error("account", "Connexion refusée")}});
  emit_ms_login(*rig.app, MsLoginEvent{MsLoginCancelled{}});
  std::vector<std::string> payloads;
  for (const auto& e : rig.desktop.events_named("tess://ms-login")) {
    EXPECT_FALSE(e.target);
    payloads.push_back(e.payload);
  }
  EXPECT_EQ(payloads,
            (std::vector<std::string>{
                R"({"state":"success","account":{"kind":"microsoft","username":"Steve","uuid":"069a79f4-44e9-4726-a5be-fca90e38aaf5"}})",
                R"({"state":"error","error":{"code":"account","message":"Connexion refusée"}})",
                R"({"state":"cancelled"})"}));
}

}  // namespace
}  // namespace tess::shell::testing

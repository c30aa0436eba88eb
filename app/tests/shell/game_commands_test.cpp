#include <gtest/gtest.h>

#include <signal.h>

#include <fmt/format.h>

#include <thread>

#include "accounts/accounts_store.hpp"
#include "fs/data_dir.hpp"
#include "instance/record.hpp"
#include "launch/running_game.hpp"
#include "platform/process.hpp"
#include "platform/system_facts.hpp"
#include "shell/game_commands.hpp"
#include "shell_rig.hpp"
#include "support/log_capture.hpp"

namespace tess::shell::testing {
namespace {

// ASSERT_TRUE inside the lambda returns only from the lambda, so a failed add is recorded as a
// failure while the test goes on.
void add_offline(ShellRig& rig, const char* name) {
  rig.state->accounts.with([&](accounts::AccountsStore& s) { ASSERT_TRUE(accounts::accounts_add_offline(s, name)); });
}

// Keeps emission order, so a test can compare the whole sequence of states a command produced.
std::vector<std::string> states(const FakeDesktop& desktop) {
  std::vector<std::string> out;
  for (const auto& e : desktop.events_named("tess://game-state")) out.push_back(e.payload);
  return out;
}

// Tests ASSERT on this wait, so a state that never comes stops the test before any comparison.
bool wait_states(const FakeDesktop& desktop, std::size_t n) { return desktop.wait_for_count("tess://game-state", n); }

TEST(GameCommands, PlayRunsTheGameThroughToRunningAndStopped) {
  ShellRig rig;
  add_offline(rig, "Steve");
  GameEventSink game_events;
  auto game = std::make_shared<FakeGame>();
  // The scripted play reports one install stage and one console line, then keeps the sink so the
  // test alone decides when the game exits.
  rig.games.play = [&](const modes::GameMode& mode, install::ProgressSink progress, GameEventSink events) {
    EXPECT_EQ(mode.id, "alpha");
    install::report_stage(progress, install::InstallStage::Java);
    events(GameEvent{GameEvent::Stdout{"[main] started"}});
    game_events = std::move(events);
    return Result<std::shared_ptr<TrackedGame>>(game);
  };
  EXPECT_EQ(rig.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");
  // Installing, then running once the hook has handed back the game and the slot has registered
  // it.
  ASSERT_TRUE(wait_states(rig.desktop, 2));
  // Registration opens the game's gate; an exit stored before registration would keep it shut.
  EXPECT_TRUE(game->gate_opened);
  EXPECT_EQ(rig.call("get_game"), R"({"ok":{"modeId":"alpha","state":"running","background":false}})");
  // While alpha runs, a play of any mode is refused, and the message names the running mode.
  EXPECT_EQ(rig.call("play", R"({"modeId":"beta"})"),
            R"({"err":{"code":"already_running","message":"alpha is running"}})");
  // An exit with code 0 becomes a stopped state carrying "exitCode":0 and no error.
  game_events(GameEvent{GameEvent::Exit{0}});
  game_events = nullptr;  // the game's supervision lets go: its console feed ends
  ASSERT_TRUE(wait_states(rig.desktop, 3));
  ASSERT_TRUE(rig.desktop.wait_for_count("tess://game-log", 1));
  const std::vector<Emitted> shown = rig.desktop.events();
  std::vector<Emitted> expected = {
      {"tess://game-state", R"({"modeId":"alpha","state":"installing","background":false})", std::nullopt},
      {"tess://progress", R"({"kind":"stage","stage":"java","background":false})", std::nullopt},
      {"tess://game-state", R"({"modeId":"alpha","state":"running","background":false})", std::nullopt},
      {"tess://game-state", R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":0})", std::nullopt}};
  // Console batches go only to the console window and keep their own order, so they are filtered
  // out here and checked apart.
  std::vector<Emitted> to_all;
  for (const auto& e : shown) {
    if (e.event != "tess://game-log") to_all.push_back(e);
  }
  EXPECT_EQ(to_all, expected);
  // The line sent before the game was registered still reaches the console, as a one-line JSON
  // batch aimed at "console".
  EXPECT_EQ(rig.desktop.events_named("tess://game-log").at(0),
            (Emitted{"tess://game-log", R"([{"stream":"stdout","line":"[main] started"}])", "console"}));
  EXPECT_EQ(rig.call("get_game"), R"({"ok":null})");
  EXPECT_FALSE(rig.state->slot.activity_conflict());
  EXPECT_EQ(rig.games.last_heap_mb.load(), 3072u);  // the mode's recommendation, with memory on automatic
}

// Each refusal before the slot is claimed leaves no event and a free slot. The mode is checked
// first, then the account, then whether the mode accepts it.
TEST(GameCommands, PlayChecksBeforeItClaims) {
  ShellRig rig;
  EXPECT_EQ(rig.call("play", R"({"modeId":"nope"})"), R"({"err":{"code":"unknown_mode","message":"unknown mode nope"}})");
  EXPECT_EQ(rig.call("play", R"({"modeId":"alpha"})"), R"({"err":{"code":"no_account","message":"add an account first"}})");
  add_offline(rig, "Steve");
  EXPECT_EQ(rig.call("play", R"({"modeId":"premium"})"),
            R"({"err":{"code":"account_not_accepted","message":"Mode premium does not accept this account type"}})");
  EXPECT_FALSE(rig.state->slot.activity_conflict());
  EXPECT_TRUE(rig.desktop.events().empty());
  // Claims the slot for beta directly, so every activity command that needs the slot is refused as
  // busy with beta's name.
  ASSERT_TRUE(rig.state->slot.try_begin_activity("beta"));
  EXPECT_EQ(rig.call("play", R"({"modeId":"alpha"})"), R"({"err":{"code":"busy","message":"beta is installing"}})");
  EXPECT_EQ(rig.call("install", R"({"modeId":"alpha"})"), R"({"err":{"code":"busy","message":"beta is installing"}})");
  EXPECT_EQ(rig.call("repair", R"({"modeId":"alpha"})"), R"({"err":{"code":"busy","message":"beta is installing"}})");
  // An unknown mode is still reported as unknown while beta holds the slot, so the mode lookup
  // comes before the slot check.
  EXPECT_EQ(rig.call("install", R"({"modeId":"nope"})"), R"({"err":{"code":"unknown_mode","message":"unknown mode nope"}})");
}

// With no play hook scripted, the launch fails. The failure reaches the desktop as the stopped
// state's error, not as the reply to the call.
TEST(GameCommands, AFailedLaunchFreesTheSlotAndSaysWhy) {
  ShellRig rig;
  test::LogCapture logs;
  add_offline(rig, "Steve");
  EXPECT_EQ(rig.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");  // the scripted side refuses
  ASSERT_TRUE(wait_states(rig.desktop, 2));
  EXPECT_EQ(states(rig.desktop).back(),
            R"({"modeId":"alpha","state":"stopped","background":false,"error":{"code":"launch","message":"launch error: no game in this test"}})");
  EXPECT_FALSE(rig.state->slot.activity_conflict());
  // Exactly one error line is logged under the commands target for the failed launch.
  ASSERT_EQ(logs.events(log::Level::Error, "tess_launcher_lib::commands").size(), 1u);
}

TEST(GameCommands, AGameThatEndsBeforeItIsRegisteredIsReportedStoppedOnce) {
  ShellRig rig;
  add_offline(rig, "Steve");
  // Stderr and exit both arrive before the hook returns, so the slot has only a claim when the
  // exit is recorded.
  rig.games.play = [&](const modes::GameMode&, install::ProgressSink, GameEventSink events) {
    events(GameEvent{GameEvent::Stderr{"Error: boom"}});
    events(GameEvent{GameEvent::Exit{1}});
    return Result<std::shared_ptr<TrackedGame>>(std::make_shared<FakeGame>());
  };
  EXPECT_EQ(rig.call("play", R"({"modeId":"alpha"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(rig.desktop, 2));
  // A count wait cannot see an extra state, so this pause gives any duplicate stopped state time
  // to appear before the full list is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // There is no running state at all. The exit stored before registration is reported once, and
  // its message carries the code and the stderr line.
  EXPECT_EQ(states(rig.desktop),
            (std::vector<std::string>{
                R"({"modeId":"alpha","state":"installing","background":false})",
                R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":1,"error":{"code":"game_crashed","message":"code 1|Error: boom"}})"}));
  EXPECT_FALSE(rig.state->slot.activity_conflict());
}

TEST(GameCommands, InstallAndRepairAnnounceTheirStateAndEndStopped) {
  ShellRig rig;
  test::LogCapture logs;
  // Records alpha as installed at another version, which makes its install announce "updating"
  // instead of "installing".
  ASSERT_TRUE(instance::save_instance_record(rig.dir.path(), "alpha", instance::InstanceRecord{"1.20.1", 1, 0}));
  rig.games.install = [](const modes::GameMode&, install::ProgressSink) { return Status(); };
  rig.games.repair = [](const modes::GameMode&, install::ProgressSink) -> Status {
    // The expected message shows how these numbers are rendered: 500 MiB needed and 20 MiB free.
    return fail(error::DiskFull{500, 20});
  };
  EXPECT_EQ(rig.call("install", R"({"modeId":"alpha"})"), R"({"ok":null})");  // another version installed
  ASSERT_TRUE(wait_states(rig.desktop, 2));
  EXPECT_EQ(rig.call("install", R"({"modeId":"beta"})"), R"({"ok":null})");  // nothing installed
  ASSERT_TRUE(wait_states(rig.desktop, 4));
  EXPECT_EQ(rig.call("repair", R"({"modeId":"beta"})"), R"({"ok":null})");
  ASSERT_TRUE(wait_states(rig.desktop, 6));
  EXPECT_EQ(states(rig.desktop),
            (std::vector<std::string>{
                R"({"modeId":"alpha","state":"updating","background":false})",
                R"({"modeId":"alpha","state":"stopped","background":false})",
                R"({"modeId":"beta","state":"installing","background":false})",
                R"({"modeId":"beta","state":"stopped","background":false})",
                R"({"modeId":"beta","state":"verifying","background":false})",
                R"({"modeId":"beta","state":"stopped","background":false,"error":{"code":"disk_full","message":"not enough disk space: 500 MiB needed, 20 MiB free"}})"}));
  // Only the failed repair is logged as an error; the two installs that succeeded log none.
  const auto errors = logs.events(log::Level::Error, "tess_launcher_lib::commands");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Verifying of beta failed: not enough disk space: 500 MiB needed, 20 MiB free");
  EXPECT_FALSE(rig.state->slot.activity_conflict());
}

// Two scopes, each with its own rig and log capture: one take-over that succeeds and one where the
// recorded game is dropped.
TEST(GameCommands, AGameLeftRunningIsTakenOverOrForgotten) {
  {
    ShellRig rig;
    test::LogCapture logs;
    rig.games.running = launch::RunningGame{"alpha", 4242, 7, 1};
    GameEventSink events;
    rig.games.reattach = [&](GameEventSink sink) {
      events = std::move(sink);
      return std::make_shared<FakeGame>();
    };
    // A successful take-over shows "running" at once, with no installing state before it.
    reattach_running_game(*rig.app);
    EXPECT_EQ(states(rig.desktop),
              (std::vector<std::string>{R"({"modeId":"alpha","state":"running","background":false})"}));
    EXPECT_EQ(logs.events(log::Level::Info, "tess_launcher_lib::commands").at(0).message,
              "taking over the game of alpha (pid 4242)");
    // An exit without a code gives a stopped state with no exitCode and no error.
    events(GameEvent{GameEvent::Exit{std::nullopt}});
    EXPECT_EQ(states(rig.desktop).back(), R"({"modeId":"alpha","state":"stopped","background":false})");
  }
  {
    ShellRig rig;
    test::LogCapture logs;
    rig.games.running = launch::RunningGame{"alpha", 4242, 7, 1};
    // With no reattach hook, the game is logged as gone. No state is shown and the slot stays
    // free.
    reattach_running_game(*rig.app);
    EXPECT_TRUE(rig.desktop.events_named("tess://game-state").empty());
    EXPECT_FALSE(rig.state->slot.activity_conflict());
    EXPECT_EQ(logs.events(log::Level::Info, "tess_launcher_lib::commands").at(0).message,
              "the game of alpha (pid 4242) is gone");
  }
}

// A game left running by an earlier launcher run, as the next launcher finds it: a process of its own,
// recorded in running.json with its start time and a start a minute ago, which its take-over cannot
// watch. Killed at the end if it still runs.
struct UnwatchableGame {
  // process is initialised first, so its pid is available when the record is built in the body.
  // The record's start time is set 60000 ms back, so playtime has at least a minute to count.
  explicit UnwatchableGame(ShellRig& rig) : process(start(rig)) {
    const std::uint32_t pid = process.pid();
    record = launch::RunningGame{"alpha", pid, platform::process_start_time(pid).value(), platform::now_ms() - 60000};
    EXPECT_TRUE(launch::save_running_game(rig.data_dir, record));
    rig.games.running = record;
    // Every take-over attempt fails, which puts the launcher on its path of looking for the
    // process's end.
    rig.games.reattach = [](GameEventSink) -> Result<std::shared_ptr<TrackedGame>> {
      return fail(error::Launch{"no descriptor left to watch the game"});
    };
  }
  // Kills the process and collects its exit, so the sleep never outlives the test whatever the
  // test did to it.
  ~UnwatchableGame() {
    process.kill();
    process.collect_exit();
  }
  // Not copyable, so only one fixture kills and collects the process.
  UnwatchableGame(const UnwatchableGame&) = delete;
  UnwatchableGame& operator=(const UnwatchableGame&) = delete;

  // The launcher starts, takes the game over and looks at it a first time.
  void taken_over_by(ShellRig& rig) const {
    reattach_running_game(*rig.app);
    ASSERT_NE(rig.games.unwatched, nullptr);
    // Waits for the first look, so the tests start from a game already checked once.
    ASSERT_TRUE(rig.games.unwatched->wait_for_looks(1));
  }

  // Static, so the member initialiser can call it before the object is fully built.
  static platform::ProcessHandle start(const ShellRig& rig) {
    auto spawned = platform::spawn_process(
        platform::ProcessSpec{"/bin/sh", {"-c", "exec sleep 600"}, rig.dir.path(), {}, std::nullopt});
    EXPECT_TRUE(spawned);
    return std::move(spawned->process);
  }

  platform::ProcessHandle process;
  launch::RunningGame record;
};

const std::string kAlphaRunning = R"({"modeId":"alpha","state":"running","background":false})";
const std::vector<std::string> kRunningThenStopped = {
    kAlphaRunning, R"({"modeId":"alpha","state":"stopped","background":false})"};

// Nothing watches it, yet it is the launcher's running game: shown and told as running, stopped by the
// launcher, and once its process has ended it is reported stopped and forgotten.
TEST(GameCommands, AGameTakenOverUnwatchedIsTheRunningGameUntilItsProcessEnds) {
  ShellRig rig;
  add_offline(rig, "Steve");
  test::LogCapture logs;
  // Marks alpha installed, so only the running game can explain the refusals below.
  ASSERT_TRUE(instance::mark_installed(rig.data_dir, "alpha", "1.21.1"));
  UnwatchableGame game(rig);
  game.taken_over_by(rig);
  EXPECT_EQ(states(rig.desktop), std::vector<std::string>{kAlphaRunning});
  EXPECT_EQ(logs.events(log::Level::Warn, "tess_launcher_lib::commands").at(0).message,
            fmt::format("cannot watch the game of alpha (pid {}): launch error: no descriptor left to watch the game; "
                        "looking for its end every second",
                        game.record.pid));
  EXPECT_EQ(rig.call("get_game"), fmt::format(R"({{"ok":{}}})", kAlphaRunning));
  // Every command that would change a mode or its data is refused as already_running while the
  // unwatched game runs.
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"play", R"({"modeId":"beta"})"},
           {"install", R"({"modeId":"beta"})"},
           {"repair", R"({"modeId":"alpha"})"},
           {"uninstall", R"({"modeId":"beta"})"},
           {"purge_data", "{}"}}) {
    EXPECT_EQ(rig.call(name, args), R"({"err":{"code":"already_running","message":"alpha is running"}})") << name;
  }
  EXPECT_EQ(rig.state->slot.busy_mode(), std::nullopt);  // mods changes of the mode wait for its next launch
  // The process still runs, so a look made now reports no end.
  EXPECT_FALSE(rig.games.unwatched->report_if_ended());

  EXPECT_EQ(rig.call("stop_game"), R"({"ok":null})");
  // stop_game answers before the process has surely ended, so the test waits for the end with its
  // own patience.
  ASSERT_EQ(game.process.wait(nullptr, test::kPatience), platform::ProcessHandle::Wait::Ended);
  // A kill by SIGKILL is collected as 128 plus the signal number.
  EXPECT_EQ(game.process.collect_exit(), 128 + SIGKILL);
  // Once the process has ended, the next look reports it and triggers the stopped state.
  EXPECT_TRUE(rig.games.unwatched->report_if_ended());
  EXPECT_EQ(states(rig.desktop), kRunningThenStopped);
  EXPECT_EQ(rig.call("get_game"), R"({"ok":null})");
  EXPECT_FALSE(rig.state->slot.activity_conflict());
  EXPECT_EQ(launch::load_running_game(rig.data_dir), std::nullopt);
  // Playtime counts from the record's start a minute earlier, so it is at least 60000 ms.
  EXPECT_GE(instance::instance_playtime(rig.data_dir, "alpha").value(), 60000u);
}

// The launcher looks for that end by itself, again after a look that found the game running: a game that
// ends on its own is reported stopped.
TEST(GameCommands, TheEndOfAnUnwatchedGameIsLookedForUntilItComes) {
  ShellRig rig;
  UnwatchableGame game(rig);
  game.taken_over_by(rig);
  EXPECT_EQ(states(rig.desktop), std::vector<std::string>{kAlphaRunning});
  // Killed from outside the launcher, so only the launcher's own repeated looks can find the end.
  game.process.kill();
  ASSERT_TRUE(wait_states(rig.desktop, 2));
  EXPECT_EQ(states(rig.desktop), kRunningThenStopped);
  EXPECT_FALSE(rig.state->slot.activity_conflict());
  EXPECT_EQ(launch::load_running_game(rig.data_dir), std::nullopt);
}

// Quitting ends the looks at once and leaves the game running, recorded for the next start.
TEST(GameCommands, QuittingEndsTheLooksAndLeavesTheUnwatchedGameRunning) {
  ShellRig rig;
  UnwatchableGame game(rig);
  game.taken_over_by(rig);
  // The restart ends the looks without stopping the game. The process keeps running, and
  // running.json still holds the same record.
  rig.restart();
  EXPECT_FALSE(game.process.has_ended());
  EXPECT_EQ(launch::load_running_game(rig.data_dir), game.record);
  EXPECT_EQ(states(rig.desktop), std::vector<std::string>{kAlphaRunning});
}

}  // namespace
}  // namespace tess::shell::testing

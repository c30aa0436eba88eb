// What a page that starts late is told: the game states and progress the shell sent before it, kept as a
// page loaded at start would show them now.
#include "shell/page_recap.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "shell/events.hpp"
#include "shell_rig.hpp"

namespace tess::shell::testing {
namespace {

using install::InstallProgress;
using install::InstallStage;
using install::StageProgress;

constexpr const char* kState = "tess://game-state";
constexpr const char* kProgress = "tess://progress";

const CommandError kCrash = command_error("game_crashed", "java.lang.IllegalStateException");
const CommandError kDiskFull = command_error("disk_full", "full");

InstallProgress stage(InstallStage s) { return InstallProgress{StageProgress{s}}; }
InstallProgress files(std::uint64_t done, std::uint64_t total) {
  return InstallProgress{net::FilesProgress{done, total, done, total}};
}

TEST(PageRecap, TellsWhatAPageLoadedAtStartWouldShowNow) {
  struct Case {
    const char* name;
    std::function<void(App&)> sent;
    std::vector<PageRecap::Event> told;
  };
  const Case cases[] = {
      {"nothing sent", [](App&) {}, {}},
      {"a game that crashed",
       [](App& app) {
         set_game_state(app, "alpha", GameState::Running);
         set_game_state(app, "alpha", GameState::Stopped, 3, kCrash);
       },
       {{kState,
         R"({"modeId":"alpha","state":"stopped","background":false,"exitCode":3,"error":{"code":"game_crashed","message":"java.lang.IllegalStateException"}})"}}},
      {"a game that ended well, and one running (get_game answers it)",
       [](App& app) {
         set_game_state(app, "alpha", GameState::Running);
         set_game_state(app, "alpha", GameState::Stopped, 0);
         set_game_state(app, "beta", GameState::Running);
       },
       {}},
      {"an install under way: its stage and its last count",
       [](App& app) {
         set_game_state(app, "alpha", GameState::Installing);
         const auto sink = make_progress_sink(app, false);
         sink(stage(InstallStage::Libraries));
         sink(files(1, 4));
         sink(stage(InstallStage::Assets));
         sink(files(2, 9));
         sink(files(3, 9));
       },
       {{kState, R"({"modeId":"alpha","state":"installing","background":false})"},
        {kProgress, R"({"kind":"stage","stage":"assets","background":false})"},
        {kProgress, R"({"kind":"files","done_files":3,"total_files":9,"done_bytes":3,"total_bytes":9,"background":false})"}}},
      {"progress with no operation under way",
       [](App& app) {
         make_progress_sink(app, false)(files(1, 2));
         make_progress_sink(app, true)(files(1, 2));
       },
       {}},
      {"a failed background update, then a run given up",
       [](App& app) {
         emit_background_game_state(app, "beta", GameState::Updating);
         make_progress_sink(app, true)(files(1, 2));
         emit_background_game_state(app, "beta", GameState::Stopped, kDiskFull);
         emit_background_game_state(app, "beta", GameState::Updating);
         emit_background_skipped(app, "beta");
       },
       {{kState, R"({"modeId":"beta","state":"stopped","background":true,"error":{"code":"disk_full","message":"full"}})"}}},
      {"a failed background update, then one that worked",
       [](App& app) {
         emit_background_game_state(app, "beta", GameState::Updating);
         emit_background_game_state(app, "beta", GameState::Stopped, kDiskFull);
         emit_background_game_state(app, "beta", GameState::Updating);
         emit_background_game_state(app, "beta", GameState::Stopped);
       },
       {}},
      {"the failures of a pass, then the run under way, on a mode that failed before",
       [](App& app) {
         emit_background_game_state(app, "beta", GameState::Stopped, kDiskFull);
         emit_background_game_state(app, "alpha", GameState::Stopped, kDiskFull);
         emit_background_game_state(app, "beta", GameState::Updating);
         const auto sink = make_progress_sink(app, true);
         sink(stage(InstallStage::Java));
         sink(files(5, 10));
       },
       {{kState, R"({"modeId":"alpha","state":"stopped","background":true,"error":{"code":"disk_full","message":"full"}})"},
        {kState, R"({"modeId":"beta","state":"stopped","background":true,"error":{"code":"disk_full","message":"full"}})"},
        {kState, R"({"modeId":"beta","state":"updating","background":true})"},
        {kProgress, R"({"kind":"stage","stage":"java","background":true})"},
        {kProgress, R"({"kind":"files","done_files":5,"total_files":10,"done_bytes":5,"total_bytes":10,"background":true})"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRig rig;
    c.sent(*rig.app);
    EXPECT_EQ(rig.state->recap.events(), c.told);
  }
}

// The page asks for the game state once it listens to the events, at its start.
TEST(PageRecap, GoesToThePageThatAsksForTheGameState) {
  ShellRig rig;
  emit_background_game_state(*rig.app, "beta", GameState::Stopped, kDiskFull);
  const auto before = rig.desktop.events().size();
  EXPECT_EQ(rig.call("get_game"), R"({"ok":null})");
  const auto told = rig.desktop.events();
  ASSERT_EQ(told.size(), before + 1);
  EXPECT_EQ(told.back(),
            (Emitted{kState, R"({"modeId":"beta","state":"stopped","background":true,"error":{"code":"disk_full","message":"full"}})",
                     "main"}));
}

}  // namespace
}  // namespace tess::shell::testing

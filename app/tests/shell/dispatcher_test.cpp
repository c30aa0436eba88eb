/*
 * Tests the command table and the dispatcher that the page calls through. The table is checked as
 * a whole: each name appears once, and each is filed under the expected kind, which picks the
 * thread or pool that runs it. rig.call sends a name and JSON arguments and returns the envelope,
 * either {"ok":…} or {"err":…}. These tests show that unknown names and undecodable arguments are
 * refused before any command body runs, and that a few small commands answer straight from rig
 * state.
 */
#include <gtest/gtest.h>

#include <set>

#include "build_settings/version.hpp"
#include "shell/game_slot.hpp"
#include "shell_rig.hpp"

namespace tess::shell::testing {
namespace {

// The expected set is compared whole, so adding or renaming a command means editing it here; a
// false result from insert flags a name listed twice.
TEST(CommandTable, HoldsEveryCommandOnceWithItsKind) {
  const std::set<std::string_view> expected = {
      "play", "repair", "install", "stop_game", "get_game", "get_modes", "get_memory_budget",
      "get_launcher_version", "get_accounts", "set_active_account", "add_offline_account", "remove_account",
      "begin_microsoft_login", "cancel_microsoft_login", "get_settings", "set_settings", "set_mode_order",
      "get_playtime", "get_install_status", "uninstall", "open_console", "open_web", "open_external", "purge_data",
      "import_options", "get_options_sources", "packs_sources", "packs_import", "mods_overview", "mods_search",
      "mods_project", "mods_updates", "mods_install", "mods_force_import", "mods_remove", "mods_set_enabled",
      "mods_update", "mods_set_version", "mods_import_sources", "get_tessaly_account", "get_mode_news", "get_feed",
      "get_player_counts", "get_discord_online", "ping_mode"};
  std::set<std::string_view> names;
  std::set<std::string_view> event_loop;
  for (const CommandInfo& c : command_table()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    if (c.kind == CommandKind::EventLoop) event_loop.insert(c.name);
  }
  EXPECT_EQ(names, expected);
  // Event loop commands are the ones that start or read game state, accounts or settings and
  // answer directly, plus open_external and cancel_microsoft_login.
  EXPECT_EQ(event_loop, (std::set<std::string_view>{"play", "repair", "install", "get_game", "get_modes",
                                                    "get_accounts", "get_settings", "get_memory_budget",
                                                    "get_launcher_version", "cancel_microsoft_login",
                                                    "open_external"}));
  // The task pool runs only what waits on nothing outside the process; whatever waits on a peer or on
  // files runs on the blocking pool, so a slow peer never keeps "Arrêter" waiting.
  // The page's Modrinth reads reach the blocking pool through their own lane, so that however many of them
  // wait on Modrinth they leave its threads to the others.
  std::set<std::string_view> task_pool;
  std::set<std::string_view> modrinth_reads;
  std::set<std::string_view> superseded;
  for (const CommandInfo& c : command_table()) {
    if (c.kind == CommandKind::Async) task_pool.insert(c.name);
    if (c.kind == CommandKind::ModrinthRead) modrinth_reads.insert(c.name);
    // superseded_by_next is set only on mods_search, and checked for that alone.
    if (c.superseded_by_next) superseded.insert(c.name);
  }
  EXPECT_EQ(task_pool, (std::set<std::string_view>{"stop_game", "open_console", "open_web"}));
  EXPECT_EQ(modrinth_reads, (std::set<std::string_view>{"mods_overview", "mods_search", "mods_project", "mods_updates",
                                                        "mods_import_sources"}));
  EXPECT_EQ(superseded, std::set<std::string_view>{"mods_search"});
}

// Names match exactly and are case sensitive, so "Play" and "play " both fail; the name is echoed
// as given, which is why the empty name leaves two spaces in the text.
TEST(Dispatcher, RejectsNamesThatNoCommandHasWithTheFrameworkText) {
  ShellRig rig;
  EXPECT_EQ(rig.call("Play", R"({"modeId":"a"})"), R"({"err":"Command Play not found"})");
  EXPECT_EQ(rig.call("play ", R"({"modeId":"a"})"), R"({"err":"Command play  not found"})");
  EXPECT_EQ(rig.call(""), R"({"err":"Command  not found"})");
}

TEST(Dispatcher, RejectsArgumentsThatDoNotDecodeBeforeTheBodyRuns) {
  ShellRig rig;
  struct Case {
    const char* name;
    const char* args;
    const char* rejection_start;
  };
  // Each rejection names the key and the command. A missing key and a key in the wrong case
  // ("modeid") give the same missing-key text, because key lookup is case sensitive. Only a prefix
  // is compared, since the decoder's own detail follows the colon.
  const Case cases[] = {
      {"play", "{}", "invalid args `modeId` for command `play`: command play missing required key modeId"},
      {"play", R"({"modeid":"a"})", "invalid args `modeId` for command `play`: command play missing required key modeId"},
      {"play", R"({"modeId":5})", "invalid args `modeId` for command `play`: "},
      {"packs_sources", R"({"modeId":"a","kind":"Resource"})", "invalid args `kind` for command `packs_sources`: "},
      {"packs_sources", R"({"kind":"shader"})", "invalid args `modeId` for command `packs_sources`: "},
      {"mods_search", R"({"modeId":"a","query":"x","sort":"relevance","offset":-1})",
       "invalid args `offset` for command `mods_search`: "},
      {"mods_set_enabled", R"({"modeId":"a","project":"p","enabled":"yes"})",
       "invalid args `enabled` for command `mods_set_enabled`: "},
      {"set_active_account", R"({"uuid":"not a uuid"})", "invalid args `uuid` for command `set_active_account`: "},
      {"set_settings", R"({"settings":{"maxMemoryMb":"lots"}})", "invalid args `settings` for command `set_settings`: "},
      {"open_web", R"({"label":"store","url":"https://a.invalid/"})",
       "invalid args `title` for command `open_web`: command open_web missing required key title"},
  };
  for (const Case& c : cases) {
    const std::string envelope = rig.call(c.name, c.args);
    const std::string prefix = std::string(R"({"err":")") + c.rejection_start;
    // The envelope is cut to the prefix length, so a shorter or different start fails and prints
    // the whole reply.
    EXPECT_EQ(envelope.substr(0, prefix.size()), prefix) << c.name << " " << c.args << " -> " << envelope;
  }
  // An untouched slot and an empty event list show that no body ran for any of the rejected calls.
  EXPECT_FALSE(rig.state->slot.activity_conflict());
  EXPECT_TRUE(rig.desktop.events().empty());
}

TEST(Dispatcher, AcceptsWhatDecodesIgnoringUnreadKeysAndAMissingOrNullOptional) {
  ShellRig rig;
  // The mode is unknown: reaching the body's refusal shows that decoding passed.
  const std::string not_yet = R"({"err":{"code":"mods","message":"unknown mode a"}})";
  // An extra key holding an array is ignored, and leaving category out, setting it to null or
  // giving a string all decode.
  EXPECT_EQ(rig.call("mods_search", R"({"modeId":"a","query":"x","sort":"relevance","offset":3,"extra":[1]})"), not_yet);
  EXPECT_EQ(rig.call("mods_search", R"({"modeId":"a","query":"x","category":null,"sort":"s","offset":0})"), not_yet);
  EXPECT_EQ(rig.call("mods_search", R"({"modeId":"a","query":"x","category":"c","sort":"s","offset":0})"), not_yet);
  // An empty settings object with an unknown sibling key still reaches the body and succeeds.
  EXPECT_EQ(rig.call("set_settings", R"({"settings":{},"extra":1})").substr(0, 6), R"({"ok":)");
}

TEST(Dispatcher, AnswersTheSmallCommands) {
  ShellRig rig;
  // The version string is wrapped as a JSON string under "ok".
  EXPECT_EQ(rig.call("get_launcher_version"), R"({"ok":")" + std::string(build_settings::launcher_version()) + R"("})");
  const auto& memory = rig.state->memory;
  EXPECT_EQ(rig.call("get_memory_budget"),
            R"({"ok":{"totalMb":)" + std::to_string(memory.total_mb) + R"(,"maxMb":)" + std::to_string(memory.max_mb) +
                "}}");
  EXPECT_EQ(rig.call("get_game"), R"({"ok":null})");
  EXPECT_EQ(rig.call("stop_game"), R"({"ok":null})");
}

TEST(Dispatcher, GetGameAndStopGameFollowTheSlot) {
  ShellRig rig;
  ASSERT_TRUE(rig.state->slot.try_begin_activity("alpha"));
  // The slot holds an activity but no registered game, so get_game reports nothing and stop_game
  // does nothing.
  EXPECT_EQ(rig.call("get_game"), R"({"ok":null})");  // an installation is no game
  EXPECT_EQ(rig.call("stop_game"), R"({"ok":null})");
  auto game = std::make_shared<FakeGame>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // An empty result means that no exit was reported before registration.
  EXPECT_FALSE(rig.state->slot.register_running_game(game, stop));
  EXPECT_EQ(rig.call("get_game"), R"({"ok":{"modeId":"alpha","state":"running","background":false}})");
  EXPECT_EQ(rig.call("stop_game"), R"({"ok":null})");
  EXPECT_EQ(rig.call("stop_game"), R"({"ok":null})");
  // Each stop_game sets the shared stop flag and asks the game to stop, which is why the fake
  // counts two requests.
  EXPECT_TRUE(stop->load());
  EXPECT_EQ(game->stop_requests.load(), 2);  // the game's own signal fires once; asking twice is harmless
}

TEST(Dispatcher, WindowCommandsCheckLinksAndOpenTheConsole) {
  ShellRig rig;
  EXPECT_EQ(rig.call("open_console"), R"({"ok":null})");
  EXPECT_TRUE(rig.desktop.exists("console"));
  // The plain http link is refused with url_not_allowed, and the opener is never called.
  const std::string refused = rig.call("open_external", R"({"url":"http://example.invalid/"})");
  EXPECT_NE(refused.find(R"("code":"url_not_allowed")"), std::string::npos) << refused;
  EXPECT_TRUE(rig.opener.opened.empty());
}

}  // namespace
}  // namespace tess::shell::testing

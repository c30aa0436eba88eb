/*
 * Drives the launcher commands for mode news, the activity feed, player counts and the Discord
 * online count against a fake web API served over local HTTP. Each test builds a Rig, whose
 * launcher points at the fake's endpoints and a temporary folder. It then calls one command and
 * checks both the JSON answered and the requests the fake recorded. Replies can be swapped on the
 * fake between calls to reach the failure paths.
 */
#include "server/commands.hpp"

#include <gtest/gtest.h>

#include "support/fake_http.hpp"
#include "support/fake_web_api.hpp"
#include "support/temp_dir.hpp"

namespace tess::server {
namespace {

using test::FakeHttpServer;
using test::FakeWebApi;
using test::Reply;

// The display name copies the id; leaving tag empty gives the mode no news tag of its own.
modes::GameMode mode(std::string id, std::optional<std::string> players_key, std::optional<std::string> tag = {}) {
  modes::GameMode m;
  m.id = std::move(id);
  m.name = m.id;
  m.players_key = std::move(players_key);
  m.news_tag = std::move(tag);
  return m;
}

// The launcher state on a temporary folder, with every service on the fake.
struct Rig {
  // Declared before api, which is built from it, because members are built in declaration order.
  FakeHttpServer http;
  FakeWebApi api{http};
  test::TempDir dir;
  std::unique_ptr<launcher::Launcher> launcher;

  explicit Rig(bool with_invite = true) {
    launcher::LauncherSettings settings;
    settings.endpoints = api.endpoints();
    // With an empty invite, the Discord command has nothing to ask.
    if (!with_invite) settings.endpoints.discord_invite.clear();
    launcher = launcher::build_launcher(dir.path(), nullptr, settings);
  }
};

TEST(Commands, ModeNewsAsksUnderTheModesTagAndAnswersThePage) {
  Rig rig;
  // The tag is the mode's news tag, else its players key, else "general"; each case asks with a
  // limit of 20.
  const std::pair<modes::GameMode, const char*> cases[] = {
      {mode("skyblock", "sb", "skyblock-news"), "/news?tag=skyblock-news&limit=20"},
      {mode("survie", "survie"), "/news?tag=survie&limit=20"},
      {mode("lobby", std::nullopt), "/news?tag=general&limit=20"},
  };
  for (const auto& [m, target] : cases) {
    auto page = get_mode_news(*rig.launcher, m);
    ASSERT_TRUE(page) << core_error_display(page.error());
    EXPECT_EQ(rig.http.requests(FakeWebApi::kNewsPath).back().target, target);
  }
  auto page = get_mode_news(*rig.launcher, cases[0].first);
  ASSERT_TRUE(page);
  // Absent fields come out as null or as empty strings and lists, and both items keep the same key
  // order.
  EXPECT_EQ(json::write_compact(*page),
            R"({"synced":true,"items":[)"
            R"({"id":"n-102","category":"changelog","kind":"event","title":null,"excerpt":"","content":"Correctifs","thumbnail":null,"images":[],"publishedAt":"2026-03-02T08:30:00.000Z","editedAt":null,"url":null},)"
            R"({"id":"n-101","category":"news","kind":"update","title":"Saison 4","excerpt":"La saison 4 arrive.","content":"## Nouveautés\n- Îles flottantes","thumbnail":{"url":"https://cdn.tessaly.invalid/s4.png","width":1280,"height":720},"images":[{"url":"https://cdn.tessaly.invalid/s4-1.png","width":800,"height":450}],"publishedAt":"2026-03-01T18:00:00.000Z","editedAt":null,"url":"https://discord.com/channels/1/2/3"}]})");
}

TEST(Commands, FeedAnswersTheKnownEvents) {
  Rig rig;
  auto feed = get_feed(*rig.launcher);
  ASSERT_TRUE(feed) << core_error_display(feed.error());
  // The fake serves six events by default, all of kinds the feed maps.
  EXPECT_EQ(feed->size(), 6u);
}

TEST(Commands, PlayerCountsCoverTheWholeCatalog) {
  Rig rig;
  auto closed = mode("events", "events");
  closed.available = false;
  const modes::GameMode catalog[] = {mode("skyblock", "skyblock"), mode("survie", "survie"), mode("pvp", "pvp"),
                                     mode("lobby", std::nullopt), closed, mode("arcade", "arcade")};
  // The catalog is asked for only after the players reply has arrived; the check inside sees
  // exactly one request at that moment.
  auto view = get_player_counts(*rig.launcher, [&] {
    // Copied once the reply is in, as a refresh during the request would have left it.
    EXPECT_EQ(rig.http.count(FakeWebApi::kPlayersPath), 1u);
    return std::vector<modes::GameMode>(std::begin(catalog), std::end(catalog));
  });
  ASSERT_TRUE(view) << core_error_display(view.error());
  // Keys come out sorted, the unavailable events mode still gets its count, and arcade is absent.
  // Status holds only skyblock and survie.
  EXPECT_EQ(json::write_compact(*view),
            R"({"players":{"events":3,"lobby":312,"pvp":45,"skyblock":120,"survie":0},)"
            R"("status":{"skyblock":"online","survie":"maintenance"}})");
}

TEST(Commands, DiscordOnlineReadsTheRealInviteReply) {
  Rig rig;
  auto online = get_discord_online(*rig.launcher);
  ASSERT_TRUE(online) << core_error_display(online.error());
  EXPECT_EQ(json::write_compact(*online), "563");
  // The invite is requested with its counts.
  EXPECT_EQ(rig.http.requests(FakeWebApi::invite_path()).at(0).target,
            FakeWebApi::invite_path() + "?with_counts=true");

  rig.api.serve_invite(Reply::json(R"({"code":"qbRE8WR","type":0})"));
  online = get_discord_online(*rig.launcher);
  ASSERT_TRUE(online);
  // A reply without a count is a success holding null, not an error.
  EXPECT_EQ(json::write_compact(*online), "null");

  rig.api.serve_invite(Reply::status_only(404, R"({"message":"Unknown Invite","code":10006})"));
  online = get_discord_online(*rig.launcher);
  ASSERT_FALSE(online);
  // A 404 from the invite lookup maps to the not_found code.
  EXPECT_STREQ(error_code(online.error()), "not_found");
}

TEST(Commands, DiscordOnlineWithoutAnInviteAsksNobody) {
  Rig rig(false);
  auto online = get_discord_online(*rig.launcher);
  ASSERT_TRUE(online);
  // An empty optional, and the total request count shows no call was made.
  EXPECT_FALSE(online->has_value());
  EXPECT_EQ(rig.http.total_count(), 0u);
}

TEST(Commands, FailuresOfTheWebApiReachTheCaller) {
  Rig rig;
  rig.api.serve_news(Reply::status_only(500));
  rig.api.serve_players(Reply::json(R"({"success":false,"onlinePlayers":0})"));
  auto news = get_mode_news(*rig.launcher, mode("lobby", std::nullopt));
  ASSERT_FALSE(news);
  // An HTTP error names the status and the full URL.
  EXPECT_EQ(core_error_display(news.error()), "HTTP 500 for " + rig.http.base_url() + "/news");
  auto players = get_player_counts(*rig.launcher, [] { return std::vector<modes::GameMode>{}; });
  ASSERT_FALSE(players);
  EXPECT_EQ(core_error_display(players.error()),
            "invalid data: " + rig.http.base_url() + "/players reported a failure");
}

}  // namespace
}  // namespace tess::server

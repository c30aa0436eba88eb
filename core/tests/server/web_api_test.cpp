/*
 * Runs the news, player-count and Discord-invite readers against a local FakeHttpServer. The
 * server answers each path with a canned Reply and records the requests it receives. Each test
 * calls a reader with the server's base URL, then compares either the compact JSON of the result
 * or the error code and display text that a failure maps to. Looping cases build a fresh server
 * each time, so scripted replies and recorded requests never carry over between cases.
 */
#include <gtest/gtest.h>

#include "support/fake_http.hpp"
#include "support/fake_web_api.hpp"
#include "server/news.hpp"
#include "server/players.hpp"

namespace tess::server {
namespace {

using test::FakeHttpServer;
using test::Reply;

// Builds a catalog entry with only an id and the key that links it to an entry of the players
// reply. The players test expects a mode with no key to receive the overall online count.
modes::GameMode mode(std::string id, std::optional<std::string> players_key) {
  modes::GameMode m;
  m.id = std::move(id);
  m.players_key = std::move(players_key);
  return m;
}

// The first present argument wins, and "general" is the last resort.
TEST(News, TagFallsBackFromNewsTagToPlayersKeyToGeneral) {
  EXPECT_EQ(news_tag("skyblock", "sb"), "skyblock");
  EXPECT_EQ(news_tag(std::nullopt, "sb"), "sb");
  EXPECT_EQ(news_tag(std::nullopt, std::nullopt), "general");
}

TEST(News, FiltersCleansAndSortsNewestFirst) {
  FakeHttpServer http;
  // Post a has an http thumbnail, a zero-width image, an image in array form and a junk entry.
  // Post b has a whitespace-only title and a short Discord link. Post c is filed as blog. Post d
  // has a zero-width thumbnail and the same publishedAt as a.
  http.serve("/news", Reply::json(R"({"success":true,"updatedAt":"2026-01-01T00:00:00Z","news":[
    {"id":"a","category":"News","kind":"Update","title":"  Hello  ","publishedAt":"2026-03-01T23:59:00Z",
     "thumbnail":{"url":"http://x/y.png","width":1,"height":1},
     "images":[{"url":"https://x/1.png","width":10,"height":20},{"url":"https://x/2.png","width":0,"height":5},
               ["https://x/3.png",3,4],"junk"],
     "url":"https://discord.com/channels/1/2/3"},
    {"id":"b","category":"CHANGELOG","kind":"TEASER","title":"\u3000 ","publishedAt":"2026-03-02T00:00:01Z",
     "thumbnail":{"url":"https://x/t.png","width":8,"height":9},"url":"https://discord.com/chan"},
    {"id":"c","category":"blog","publishedAt":"2026-03-09T00:00:00Z"},
    {"id":"d","category":"news","kind":"event","excerpt":"e","content":"# c","publishedAt":"2026-03-01T23:59:00Z",
     "editedAt":"2026-03-05T00:00:00Z","thumbnail":{"url":"https://x/t.png","width":0,"height":9}}
  ]})"));
  auto ctx = net::http_client();
  // The tag is percent-encoded into the query and a limit of 20 is appended, as the recorded
  // target below shows.
  auto page = fetch_news(ctx, http.base_url(), "sky block");
  ASSERT_TRUE(page) << core_error_display(page.error());
  EXPECT_EQ(http.requests("/news").at(0).target, "/news?tag=sky%20block&limit=20");
  // Trace: c is dropped, and b, published latest, comes first. Posts a and d tie on publishedAt
  // and keep their input order; d's later editedAt does not count. Categories and kinds are
  // lowercased and the unknown kind Update becomes null. Titles are trimmed and a blank title
  // becomes null. Missing excerpt and content become empty strings. The http and zero-sized
  // pictures and the junk entry are dropped. Only the full channel link survives as url.
  EXPECT_EQ(
      json::write_compact(*page),
      R"({"synced":true,"items":[)"
      R"({"id":"b","category":"changelog","kind":"teaser","title":null,"excerpt":"","content":"","thumbnail":{"url":"https://x/t.png","width":8,"height":9},"images":[],"publishedAt":"2026-03-02T00:00:01Z","editedAt":null,"url":null},)"
      R"({"id":"a","category":"news","kind":null,"title":"Hello","excerpt":"","content":"","thumbnail":null,"images":[{"url":"https://x/1.png","width":10,"height":20},{"url":"https://x/3.png","width":3,"height":4}],"publishedAt":"2026-03-01T23:59:00Z","editedAt":null,"url":"https://discord.com/channels/1/2/3"},)"
      R"({"id":"d","category":"news","kind":"event","title":null,"excerpt":"e","content":"# c","thumbnail":null,"images":[],"publishedAt":"2026-03-01T23:59:00Z","editedAt":"2026-03-05T00:00:00Z","url":null}]})");
}

// Synced follows a non-null updatedAt, not the presence of news. An absent news array reads as
// empty, while an explicit null one fails, as the failure table shows.
TEST(News, EmptyAndUnsyncedReplies) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"success":true})", R"({"synced":false,"items":[]})"},
      {R"({"success":true,"updatedAt":null,"news":[]})", R"({"synced":false,"items":[]})"},
      {R"({"success":true,"updatedAt":"t"})", R"({"synced":true,"items":[]})"},
  };
  for (const auto& [body, expected] : cases) {
    FakeHttpServer http;
    http.serve("/news", Reply::json(body));
    auto page = fetch_news(net::http_client(), http.base_url(), "general");
    ASSERT_TRUE(page) << body;
    EXPECT_EQ(json::write_compact(*page), expected);
  }
}

// Failures shared by every reader of the web API: the code each maps to.
TEST(WebApi, FailuresMapToTheirCodes) {
  struct Case {
    const char* name;
    const char* path;
    Reply reply;
    const char* code;
  };
  // Only 404 gives not_found, and a 500 gives network. A reply reporting success false is
  // invalid_data. An explicit null array, a post missing publishedAt, or a count of 2^32 (one past
  // the 32-bit range) makes the whole reply unreadable, which is reported as network.
  const Case cases[] = {
      {"404", "/news", Reply::status_only(404), "not_found"},
      {"500", "/players", Reply::status_only(500), "network"},
      {"success false", "/players", Reply::json(R"({"success":false,"onlinePlayers":0})"), "invalid_data"},
      {"null news", "/news", Reply::json(R"({"success":true,"news":null})"), "network"},
      {"null modes", "/players", Reply::json(R"({"success":true,"onlinePlayers":1,"modes":null})"), "network"},
      {"post without publishedAt", "/news", Reply::json(R"({"success":true,"news":[{"id":"a","category":"news"}]})"),
       "network"},
      {"count beyond 32 bits", "/players", Reply::json(R"({"success":true,"onlinePlayers":4294967296})"), "network"},
  };
  for (const auto& c : cases) {
    FakeHttpServer http;
    http.serve(c.path, c.reply);
    auto ctx = net::http_client();
    std::optional<CoreError> error;
    // The path picks the reader. A success leaves error empty and fails the ASSERT below.
    if (std::string_view(c.path) == "/news") {
      if (auto r = fetch_news(ctx, http.base_url(), "general"); !r) error = r.error();
    } else if (auto r = fetch_players(ctx, http.base_url()); !r) {
      error = r.error();
    }
    ASSERT_TRUE(error) << c.name;
    EXPECT_STREQ(error_code(*error), c.code) << c.name << ": " << core_error_display(*error);
  }
  FakeHttpServer http;
  http.serve("/news", Reply::json(R"({"success":false})"));
  auto news = fetch_news(net::http_client(), http.base_url(), "general");
  ASSERT_FALSE(news);
  // An invalid_data failure names the full URL that reported it.
  EXPECT_EQ(core_error_display(news.error()), "invalid data: " + http.base_url() + "/news reported a failure");
}

TEST(WebApi, ASlowReplyTimesOutAsANetworkError) {
  FakeHttpServer http;
  // The reply head is held for 8 s, longer than the reader waits, so fetch_players returns before
  // anything is sent.
  http.serve("/players", Reply::json(R"({"success":true,"onlinePlayers":1})").delay_head(std::chrono::seconds(8)));
  auto players = fetch_players(net::http_client(), http.base_url());
  // The held reply is let go only once the reader has already given up.
  http.release_all();
  ASSERT_FALSE(players);
  EXPECT_STREQ(error_code(players.error()), "network");
}

TEST(Players, MapsCountsAndStatesOntoTheModes) {
  FakeHttpServer http;
  http.serve("/players", Reply::json(R"({"success":true,"onlinePlayers":120,"modes":[
    {"key":"sb","players":5,"status":"ONLINE"},{"key":"sb","players":7,"status":"Online"},
    {"key":"pvp","players":3,"status":"maintenance"},{"key":"pvp","players":4,"status":null},
    {"key":"old","players":1,"status":"OFFLINE"}]})"));
  // gone links to a key the reply lacks, so it appears in neither map; zz-lobby has no key and
  // receives the overall 120.
  const modes::GameMode catalog[] = {mode("zz-lobby", std::nullopt), mode("skyblock", "sb"), mode("arena", "pvp"),
                                   mode("gone", "missing"), mode("legacy", "old")};
  auto reply = fetch_players(net::http_client(), http.base_url());
  ASSERT_TRUE(reply) << core_error_display(reply.error());
  // Ids come out sorted and statuses lowercased. For sb, the later entry gives 7 and online. For
  // pvp, the later entry gives the count 4, but its null status leaves maintenance in place.
  EXPECT_EQ(json::write_compact(map_player_counts(*reply, catalog)),
            R"({"players":{"arena":4,"legacy":1,"skyblock":7,"zz-lobby":120},)"
            R"("status":{"arena":"maintenance","legacy":"offline","skyblock":"online"}})");

  // With no modes, the keyless mode still gets the overall count, here 9, and status stays empty.
  PlayersResponse no_modes{true, 9, {}};
  EXPECT_EQ(json::write_compact(map_player_counts(no_modes, catalog)), R"({"players":{"zz-lobby":9},"status":{}})");
}

TEST(Discord, ReadsThePresenceCountOrNull) {
  FakeHttpServer http;
  http.serve("/api/v10/invites/abc", Reply::json(test::FakeWebApi::real_invite()));
  http.serve("/api/v10/invites/bare", Reply::json(R"({"code":"bare","approximate_presence_count":null})"));
  auto ctx = net::http_client();
  // The base is the /api/v10 prefix: the code goes under /invites, and with_counts=true is added
  // to the query. The canned invite yields 563.
  auto online = fetch_discord_online(ctx, http.url("/api/v10"), "abc");
  ASSERT_TRUE(online) << core_error_display(online.error());
  EXPECT_EQ(*online, 563u);
  EXPECT_EQ(http.requests("/api/v10/invites/abc").at(0).target, "/api/v10/invites/abc?with_counts=true");

  // A null presence count is a success holding an empty optional, not an error.
  auto bare = fetch_discord_online(ctx, http.url("/api/v10"), "bare");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->has_value());

  // No reply is served for this invite, and the reader reports not_found.
  auto gone = fetch_discord_online(ctx, http.url("/api/v10"), "gone");
  ASSERT_FALSE(gone);
  EXPECT_STREQ(error_code(gone.error()), "not_found");
}

}  // namespace
}  // namespace tess::server

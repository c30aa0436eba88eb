/*
 * Checks the JSON readers for the server and launch records: feed, news and player-count replies,
 * the server and news enums, news images, the status ping, the invite reply and the saved
 * running-game record. Entry readers place one entry in the smallest reply the top-level reader
 * accepts and pull it back out with test::part_of. The shared checks from record_cases.hpp then
 * drop members, shorten the array form or swap in wrong types. Fixture tests read stored real
 * replies, and a few checks compare the exact written text.
 */
#include <gtest/gtest.h>

#include "launch/records.hpp"
#include "record_cases.hpp"
#include "server/page_records.hpp"
#include "server/records.hpp"

namespace tess::server {
namespace {

using test::failure;

TEST(FeedResponse, EventsAndPlayers) {
  // The first event has no player and an unknown extra key. The second has a player whose uuid is
  // not a UUID, plus null data. The third has a null player and no data key.
  auto feed = read_feed_response_json(
      R"({"success":true,"events":[{"id":"1","type":"VOTE","at":"t","data":{"service":"x"},"more":[1]},)"
      R"({"id":"2","type":"SHOP_PURCHASE","at":"t","player":{"name":"Steve","uuid":"not a uuid"},"data":null},)"
      R"({"id":"3","type":"X","at":"t","player":null}]})");
  ASSERT_TRUE(feed) << failure(feed);
  ASSERT_EQ(feed->events.size(), 3u);
  EXPECT_FALSE(feed->events[0].player);
  // The feed player's uuid is kept as the given text, not parsed.
  EXPECT_EQ(feed->events[1].player->uuid, "not a uuid");
  EXPECT_EQ(json::write_compact(feed->events[0].data), R"({"service":"x"})");
  // An explicit null and a missing data key both write back as null.
  EXPECT_EQ(json::write_compact(feed->events[1].data), "null");
  EXPECT_EQ(json::write_compact(feed->events[2].data), "null");
  // The events list may be absent and then reads as empty, but an explicit null list is a type
  // error.
  EXPECT_TRUE(read_feed_response_json(R"({"success":false})")->events.empty());
  EXPECT_EQ(failure(read_feed_response_json(R"({"success":true,"events":null})")),
            "invalid type: null, expected a sequence");

  const std::vector<test::Member> event = {
      {"id", "\"1\""}, {"type", "\"VOTE\""}, {"at", "\"t\""}, {"player", R"({"name":"n"})"}, {"data", "[1]"}};
  // Places one event in a successful feed and returns events[0].
  auto read_event = [](std::string_view doc) {
    return test::part_of(read_feed_response_json(R"({"success":true,"events":[)" + std::string(doc) + "]}"),
                         [](const FeedResponse& reply) { return reply.events.at(0); });
  };
  test::expect_required_keys(read_event, event, {"id", "type", "at"});
  // The two-value array must fail and name RawEvent's five elements.
  test::expect_array_form(read_event, event, 3, "RawEvent");
  // A player object needs name; uuid alone is not enough.
  test::expect_wrong_types(read_event, event, {{"player", R"({"uuid":"u"})", "missing field `name`"}});
  EXPECT_EQ(failure(read_feed_response_json("{}")), "missing field `success`");
}

// title carries surrounding spaces, and images mixes a number, a string and an object; all three
// images entries are kept, as checked below.
const std::vector<test::Member> kNews = {{"id", "\"n1\""},
                                         {"category", "\"NEWS\""},
                                         {"kind", "\"update\""},
                                         {"title", "\" Titre \""},
                                         {"excerpt", "\"e\""},
                                         {"content", "\"# c\""},
                                         {"thumbnail", R"({"url":"https://i","width":1,"height":2})"},
                                         {"images", R"([1,"x",{"url":"u"}])"},
                                         {"publishedAt", "\"2024-06-01T10:00:00Z\""},
                                         {"editedAt", "\"2024-06-02T10:00:00Z\""},
                                         {"url", "\"https://discord.com/channels/1/2/3\""}};

// Places one post in a successful news reply and returns news[0].
std::expected<RawNews, json::JsonError> read_news(std::string_view doc) {
  return test::part_of(read_news_response_json(R"({"success":true,"news":[)" + std::string(doc) + "]}"),
                       [](const NewsResponse& news) { return news.news.at(0); });
}

TEST(NewsResponse, Posts) {
  test::expect_required_keys(read_news, kNews, {"id", "category", "publishedAt"});
  // publishedAt is ninth, so the first nine values are required by position: eight values fail and
  // name RawNews's eleven elements.
  test::expect_array_form(read_news, kNews, 9, "RawNews");
  // A lowercase category reads here, and kind, title, thumbnail and images take their defaults.
  auto bare = read_news(R"({"id":"n","category":"news","publishedAt":"p"})");
  ASSERT_TRUE(bare) << failure(bare);
  EXPECT_EQ(bare->kind, "");
  EXPECT_FALSE(bare->title);
  EXPECT_FALSE(bare->thumbnail);
  EXPECT_TRUE(bare->images.empty());
  EXPECT_FALSE(read_news(test::object_of(kNews, {}, "thumbnail", "null"))->thumbnail);
  EXPECT_EQ(read_news(test::object_of(kNews))->images.size(), 3u);
  // kind and excerpt may be left out but not set to null, and images may not be null either;
  // thumbnail, by contrast, accepts null.
  test::expect_wrong_types(read_news, kNews,
                           {{"kind", "null", "invalid type: null, expected a string"},
                            {"excerpt", "null", "invalid type: null, expected a string"},
                            {"images", "null", "invalid type: null, expected a sequence"}});

  // updatedAt may be null, which reads as absent, or a string, which is kept as is.
  auto reply = read_news_response_json(R"({"success":true,"updatedAt":null})");
  ASSERT_TRUE(reply) << failure(reply);
  EXPECT_FALSE(reply->updated_at);
  EXPECT_TRUE(reply->news.empty());
  EXPECT_EQ(read_news_response_json(R"({"success":true,"updatedAt":"t"})")->updated_at, "t");
}

TEST(PlayersResponse, Counts) {
  // modes is optional as a key but may not be null. Each mode needs key and players, and its
  // status may be null.
  const std::vector<test::Member> reply = {{"success", "true"},
                                           {"onlinePlayers", "42"},
                                           {"modes", R"([{"key":"SURVIE","players":7,"status":"ONLINE"}])"}};
  test::expect_required_keys(read_players_response_json, reply, {"success", "onlinePlayers"});
  // The one-value array must fail and name PlayersResponse's three elements.
  test::expect_array_form(read_players_response_json, reply, 2, "PlayersResponse");
  test::expect_wrong_types(
      read_players_response_json, reply,
      {{"onlinePlayers", "4294967296", "invalid value: integer `4294967296`, expected u32"},
       {"modes", "null", "invalid type: null, expected a sequence"},
       {"modes", R"([{"key":"a"}])", "missing field `players`"},
       {"modes", R"([["a"]])", "invalid length 1, expected struct ModeCount with 3 elements"}});
  auto counts = read_players_response_json(test::object_of(reply));
  ASSERT_TRUE(counts) << failure(counts);
  EXPECT_EQ(counts->modes[0].status, "ONLINE");
  EXPECT_FALSE(
      read_players_response_json(R"({"success":true,"onlinePlayers":1,"modes":[{"key":"a","players":1,)"
                                 R"("status":null}]})")
          ->modes[0]
          .status);
}

TEST(ServerState, ReadsBothSpellingsWritesLowerCase) {
  // All-capital and lowercase names read alike, and a one-key object tagged offline also reads.
  for (auto [text, state] :
       {std::pair{"\"ONLINE\"", ServerState::Online}, std::pair{"\"online\"", ServerState::Online},
        std::pair{"\"MAINTENANCE\"", ServerState::Maintenance},
        std::pair{R"({"offline":null})", ServerState::Offline}}) {
    auto read = json::read_bytes<ServerState>(text);
    ASSERT_TRUE(read) << text << ": " << failure(read);
    EXPECT_EQ(*read, state);
  }
  // Mixed case is rejected, and the writer gives the lowercase name.
  EXPECT_FALSE(json::read_bytes<ServerState>("\"Online\""));
  EXPECT_EQ(json::write_compact(ServerState::Maintenance), "\"maintenance\"");
  EXPECT_EQ(json::read_bytes<NewsKind>("\"GIVEAWAY\""), NewsKind::Giveaway);
  EXPECT_FALSE(json::read_bytes<NewsKind>("\"Giveaway\""));
  EXPECT_EQ(json::write_compact(NewsKind::Giveaway), "\"giveaway\"");
}

TEST(NewsImage, ReadFromValues) {
  // Parses the text into a json::Value, then converts it with from_value. A parse error is
  // rewrapped so that both steps yield the same expected type.
  auto image = [](std::string_view doc) {
    auto value = json::read_bytes<json::Value>(doc);
    if (!value) return std::expected<NewsImage, json::JsonError>(std::unexpected(value.error()));
    return json::from_value<NewsImage>(*value);
  };
  // The extra alt key is ignored in object form, and the array form reads the same three values.
  EXPECT_EQ(image(R"({"url":"https://i","width":1,"height":2,"alt":"x"})"), (NewsImage{"https://i", 1, 2}));
  EXPECT_EQ(image(R"(["https://i",1,2])"), (NewsImage{"https://i", 1, 2}));
  EXPECT_EQ(failure(image(R"({"url":"u","width":1})")), "missing field `height`");
  // The missing-height error raised while converting the Value carries no position.
  EXPECT_FALSE(image(R"({"url":"u","width":1})").error().position);
}

TEST(StatusJson, ReadsARealStatus) {
  auto status = read_status_json(test::fixture("ping/status_response.json"));
  ASSERT_TRUE(status) << failure(status);
  EXPECT_EQ(status->players->max, 2023u);
  EXPECT_EQ(status->players->online, 0u);
  // rfind with start 0 checks that the version name begins with Waterfall.
  EXPECT_EQ(status->version->name.rfind("Waterfall", 0), 0u);
  // players and version are optional; Players needs max, and the version object needs name.
  auto empty = read_status_json(R"({"description":{"text":"x"}})");
  ASSERT_TRUE(empty) << failure(empty);
  EXPECT_FALSE(empty->players || empty->version);
  EXPECT_EQ(failure(read_status_json(R"({"players":{"online":1}})")), "missing field `max`");
  EXPECT_EQ(failure(read_status_json(R"({"version":{}})")), "missing field `name`");
  EXPECT_EQ(failure(read_status_json(R"({"players":[1]})")),
            "invalid length 1, expected struct Players with 2 elements");
  // An empty array fails and names StatusJson's two elements.
  EXPECT_EQ(failure(read_status_json("[]")), "invalid length 0, expected struct StatusJson with 2 elements");
}

TEST(Invite, ReadsTheRealReplies) {
  // approximate_presence_count is optional: absent or null reads as no count.
  EXPECT_EQ(read_invite_json(test::fixture("discord/invite_reply.json"))->approximate_presence_count, 563u);
  EXPECT_EQ(read_invite_json(test::fixture("discord/invite_reply_vanity.json"))->approximate_presence_count,
            13730u);
  EXPECT_FALSE(read_invite_json("{}")->approximate_presence_count);
  EXPECT_FALSE(read_invite_json(R"({"approximate_presence_count":null})")->approximate_presence_count);
  // Invite has one element, so the message uses the singular "element", as expect_array_form also
  // does when a record has one member.
  EXPECT_EQ(failure(read_invite_json("[]")), "invalid length 0, expected struct Invite with 1 element");
}

}  // namespace
}  // namespace tess::server

namespace tess::launch {
namespace {

using test::failure;

TEST(RunningGame, KeysAndForms) {
  // All four members are required. processStart and startedMs hold values above the 32-bit range,
  // while pid is unsigned 32-bit.
  const std::vector<test::Member> record = {{"modeId", "\"survie\""},
                                            {"pid", "4242"},
                                            {"processStart", "133800000000000000"},
                                            {"startedMs", "1734000000000"}};
  test::expect_required_keys(read_running_game_json, record, {"modeId", "pid", "processStart", "startedMs"});
  test::expect_array_form(read_running_game_json, record, 4, "RunningGame");
  test::expect_wrong_types(read_running_game_json, record,
                           {{"pid", "4294967296", "invalid value: integer `4294967296`, expected u32"},
                            {"pid", "-1", "invalid value: integer `-1`, expected u32"},
                            {"modeId", "1", "invalid type: integer `1`, expected a string"}});
  // The object form and the four-value array form must read to equal records; value() throws if
  // the array read fails.
  EXPECT_EQ(read_running_game_json(test::object_of(record)),
            read_running_game_json(test::array_of(record, 4)).value());
  const RunningGame game{.mode_id = "survie", .pid = 7, .process_start = 8, .started_ms = 9};
  // The pretty writer puts each camelCase key on its own line with two-space indentation, in the
  // order of the designated initializers above.
  EXPECT_EQ(json::write_pretty(game),
            "{\n  \"modeId\": \"survie\",\n  \"pid\": 7,\n  \"processStart\": 8,\n  \"startedMs\": 9\n}");
}

}  // namespace
}  // namespace tess::launch

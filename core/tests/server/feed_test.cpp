/*
 * Checks how the activity feed is fetched and mapped. fetch_feed requests the feed path from the
 * API base, read_feed_response_json parses the envelope, and map_feed turns each event into a page
 * entry with a camel-case kind and its own fields. A malformed event is dropped on its own. A
 * malformed envelope, a failure flag or certain HTTP statuses fail the whole fetch with a network
 * or invalid_data code. item_display_name tidies item ids for auction entries.
 */
#include "server/feed.hpp"

#include <gtest/gtest.h>

#include "support/fake_http.hpp"
#include "support/fake_web_api.hpp"

namespace tess::server {
namespace {

using test::FakeHttpServer;
using test::FakeWebApi;
using test::Reply;

// The page form of a reply holding the one event `event`, or "" when the event is dropped.
std::string mapped_alone(const std::string& event) {
  // Wraps the one event in a successful envelope, so only the event itself can make it vanish.
  auto reply = read_feed_response_json(R"({"success":true,"events":[)" + event + "]}");
  EXPECT_TRUE(reply) << event << ": " << reply.error().to_string();
  // "?" matches no expected value, so a reply that does not read fails the case as well as the
  // check above.
  if (!reply) return "?";
  auto entries = map_feed(*reply);
  if (entries.empty()) return "";
  EXPECT_EQ(entries.size(), 1u);
  return json::write_compact(entries[0]);
}

TEST(Feed, ServesTheSixKindsInReplyOrderAndDropsTheRest) {
  FakeHttpServer http;
  FakeWebApi api(http);
  // Uses the real HTTP client against the fake server, so the request path is checked too.
  auto feed = fetch_feed(net::http_client(), api.endpoints().network.api_base);
  ASSERT_TRUE(feed) << core_error_display(feed.error());
  // Entries keep the reply's order. An event with no player object gets null for player and uuid,
  // and each kind carries only its own data fields.
  EXPECT_EQ(json::write_compact(*feed),
            R"([{"id":"e1","at":"2026-03-02T09:00:00Z","player":"Alex","uuid":"c06f8906-4c8a-4911-9c29-ea1dbd1aab82","kind":"firstJoin","memberNumber":1042},)"
            R"({"id":"e2","at":"2026-03-02T09:01:00Z","player":"Steve","uuid":null,"kind":"shopPurchase","label":"Grade Héros"},)"
            R"({"id":"e3","at":"2026-03-02T09:02:00Z","player":"Alex","uuid":null,"kind":"vote","service":"serveurs-minecraft"},)"
            R"({"id":"e4","at":"2026-03-02T09:03:00Z","player":null,"uuid":null,"kind":"clanCreated","name":"Les Loups"},)"
            R"({"id":"e5","at":"2026-03-02T09:04:00Z","player":"Steve","uuid":null,"kind":"coinflip","pot":5000,"loser":"Alex"},)"
            R"({"id":"e6","at":"2026-03-02T09:05:00Z","player":"Alex","uuid":null,"kind":"auctionSold","price":250,"item":"diamond sword","count":1,"buyer":"Steve"}])");
  EXPECT_EQ(http.requests(FakeWebApi::kFeedPath).at(0).target, "/feed");
}

TEST(Feed, EachEventStandsOrFallsAlone) {
  struct Case {
    const char* name;
    std::string event;
    std::string expected;  // empty: dropped
  };
  // Shared id and time; only the type and data differ between cases.
  const std::string head = R"("id":"x","at":"t",)";
  auto auction = [&](const std::string& data) {
    return "{" + head + R"("type":"SMP_AUCTION_SOLD","data":)" + data + "}";
  };
  // Start of the page entry for an accepted auction sale, which has no player.
  const std::string sold = R"({"id":"x","at":"t","player":null,"uuid":null,"kind":"auctionSold",)";
  // The rows fix the rules. The type must match in upper case, data must be an object, and each
  // field must have its JSON type. Whole numbers must be non-negative integers written without a
  // fraction or an exponent. A count must fit in 32 unsigned bits, so 4294967296 is one too many,
  // while the member number reaches the 64-bit maximum.
  const Case cases[] = {
      {"vote without service", "{" + head + R"("type":"VOTE","data":{"site":"x"}})", ""},
      {"type in lower case", "{" + head + R"("type":"vote","data":{"service":"x"}})", ""},
      {"unknown type", "{" + head + R"("type":"PLAYER_LEVEL_UP","data":{}})", ""},
      {"data null", "{" + head + R"("type":"CLAN_CREATED","data":null})", ""},
      {"data absent", "{" + head + R"("type":"CLAN_CREATED"})", ""},
      {"data an array", "{" + head + R"("type":"CLAN_CREATED","data":["Les Loups"]})", ""},
      {"label of another type", "{" + head + R"("type":"SHOP_PURCHASE","data":{"label":12}})", ""},
      {"negative member number", "{" + head + R"("type":"PLAYER_FIRST_JOIN","data":{"memberNumber":-1}})", ""},
      {"member number with an exponent", "{" + head + R"("type":"PLAYER_FIRST_JOIN","data":{"memberNumber":1e3}})",
       ""},
      {"pot as text", "{" + head + R"("type":"SMP_COINFLIP","data":{"pot":"5","loser":"a"}})", ""},
      {"price with a fraction", auction(R"({"price":12.0,"item":"a","count":1,"buyer":"b"})"), ""},
      {"count of 2^32", auction(R"({"price":12,"item":"a","count":4294967296,"buyer":"b"})"), ""},
      {"count of 2^32 - 1", auction(R"({"price":12,"item":"a","count":4294967295,"buyer":"b"})"),
       sold + R"("price":12,"item":"a","count":4294967295,"buyer":"b"})"},
      {"item without a namespace", auction(R"({"price":0,"item":"golden_apple_","count":2,"buyer":"b"})"),
       sold + R"("price":0,"item":"golden apple ","count":2,"buyer":"b"})"},
      {"item with colons", auction(R"({"price":1,"item":"mod:Big_Item:v2","count":2,"buyer":"b"})"),
       sold + R"("price":1,"item":"Big Item:v2","count":2,"buyer":"b"})"},
      {"largest member number",
       "{" + head + R"("type":"PLAYER_FIRST_JOIN","player":{"name":"A","uuid":"u"},"data":{"memberNumber":18446744073709551615}})",
       R"({"id":"x","at":"t","player":"A","uuid":"u","kind":"firstJoin","memberNumber":18446744073709551615})"},
  };
  // Each row is read as a reply of its own, so one event's rejection cannot hide another's.
  for (const auto& c : cases) EXPECT_EQ(mapped_alone(c.event), c.expected) << c.name;
}

TEST(Feed, ItemDisplayName) {
  // Text up to and including the first colon is dropped, and underscores become spaces; case is
  // kept.
  EXPECT_EQ(item_display_name("minecraft:diamond_sword"), "diamond sword");
  EXPECT_EQ(item_display_name("DIAMOND_SWORD"), "DIAMOND SWORD");
  // ":_x_" loses its empty namespace and leaves " x ", with a space kept at each end.
  EXPECT_EQ(item_display_name(":_x_"), " x ");
  EXPECT_EQ(item_display_name(""), "");
}

// A broken event is dropped, but a broken envelope means the reply does not read at all.
TEST(Feed, RepliesThatFailAsAWhole) {
  struct Case {
    const char* name;
    Reply reply;
    const char* code;
  };
  // An event missing its id, or a player object missing its name, fails the whole read with the
  // network code, as a body that is not JSON does. success false and 403 give invalid_data; 429
  // gives network.
  const Case cases[] = {
      {"event without id", Reply::json(R"({"success":true,"events":[{"type":"VOTE","at":"t","data":{"service":"x"}}]})"),
       "network"},
      {"player without name", Reply::json(R"({"success":true,"events":[{"id":"a","type":"VOTE","at":"t","player":{},"data":{}}]})"),
       "network"},
      {"events null", Reply::json(R"({"success":true,"events":null})"), "network"},
      {"not JSON", Reply::json("<html>"), "network"},
      {"success false", Reply::json(R"({"success":false,"events":[]})"), "invalid_data"},
      {"403", Reply::status_only(403), "invalid_data"},
      {"429", Reply::status_only(429), "network"},
  };
  for (const auto& c : cases) {
    // A fresh server and fake for each case, so a reply served earlier cannot leak in.
    FakeHttpServer http;
    FakeWebApi api(http);
    api.serve_feed(c.reply);
    auto feed = fetch_feed(net::http_client(), api.endpoints().network.api_base);
    ASSERT_FALSE(feed) << c.name;
    EXPECT_STREQ(error_code(feed.error()), c.code) << c.name << ": " << core_error_display(feed.error());
  }

  // A missing events list and an empty one both read as an empty feed.
  const std::pair<const char*, const char*> empty[] = {{R"({"success":true})", "[]"},
                                                       {R"({"success":true,"events":[]})", "[]"}};
  for (const auto& [body, expected] : empty) {
    FakeHttpServer http;
    FakeWebApi api(http);
    api.serve_feed(Reply::json(body));
    auto feed = fetch_feed(net::http_client(), api.endpoints().network.api_base);
    ASSERT_TRUE(feed) << body;
    EXPECT_EQ(json::write_compact(*feed), expected);
  }
}

}  // namespace
}  // namespace tess::server

/*
 * Serves the web API's news, feed and player documents and Discord's invite reply at fixed paths
 * on a FakeHttpServer, which is held by reference and must outlive this object. The constructor
 * hands a default reply for each of the four paths to server_.serve. Each serve_ method passes a
 * reply for one path, so a test can supply its own document for that path. endpoints() points
 * every host at the server's base URL and sets the invite to kInvite, so the launcher asks for the
 * same path that serve_invite answers.
 */
#include "support/fake_web_api.hpp"

#include <fstream>
#include <sstream>

namespace tess::test {

FakeWebApi::FakeWebApi(FakeHttpServer& server) : server_(server) {
  // Installs the samples at once, so every path has a reply before a test uses the object; the
  // invite reply is read from the fixture file at this point.
  serve_news(Reply::json(sample_news()));
  serve_feed(Reply::json(sample_feed()));
  serve_players(Reply::json(sample_players()));
  serve_invite(Reply::json(real_invite()));
}

endpoints::Endpoints FakeWebApi::endpoints() const {
  // Every host is aimed at the one loopback server; the invite is then overridden so the
  // launcher's invite request is built from kInvite.
  auto e = endpoints::build_endpoints(endpoints::Hosts::all_at(server_.base_url()));
  e.discord_invite = kInvite;
  return e;
}

// Built from kInvite, the value that endpoints() gives the launcher; the two must stay in step or
// the launcher's request misses the path served here.
std::string FakeWebApi::invite_path() { return "/api/v10/invites/" + std::string(kInvite); }

void FakeWebApi::serve_news(Reply reply) { server_.serve(std::string(kNewsPath), std::move(reply)); }
void FakeWebApi::serve_feed(Reply reply) { server_.serve(std::string(kFeedPath), std::move(reply)); }
void FakeWebApi::serve_players(Reply reply) { server_.serve(std::string(kPlayersPath), std::move(reply)); }
void FakeWebApi::serve_invite(Reply reply) { server_.serve(invite_path(), std::move(reply)); }

// Keys the launcher does not read ("author", "pinned", "tags") are part of the service's posts.
std::string FakeWebApi::sample_news() {
  // The posts cover a padded title, a null title, an empty excerpt, null thumbnail and url, an
  // empty image list, kinds in differing case and a post with only id, category, kind, title and
  // date.
  return R"({"success":true,"updatedAt":"2026-03-02T09:00:00.000Z","count":3,"news":[
  {"id":"n-101","category":"news","kind":"UPDATE","title":" Saison 4 ","excerpt":"La saison 4 arrive.",
   "content":"## Nouveautés\n- Îles flottantes","thumbnail":{"url":"https://cdn.tessaly.invalid/s4.png","width":1280,"height":720},
   "images":[{"url":"https://cdn.tessaly.invalid/s4-1.png","width":800,"height":450}],
   "publishedAt":"2026-03-01T18:00:00.000Z","editedAt":null,"url":"https://discord.com/channels/1/2/3",
   "author":{"name":"Équipe"},"pinned":true,"tags":["skyblock"]},
  {"id":"n-102","category":"changelog","kind":"event","title":null,"excerpt":"","content":"Correctifs",
   "thumbnail":null,"images":[],"publishedAt":"2026-03-02T08:30:00.000Z","url":null,"tags":["skyblock"]},
  {"id":"n-103","category":"poll","kind":"announcement","title":"Sondage","publishedAt":"2026-03-02T08:45:00.000Z"}
]})";
}

std::string FakeWebApi::sample_feed() {
  // Eight events: two VOTEs, one of them with no player key and empty data; one with a null
  // player, one with a null uuid, and a price given once as a string and once as a number.
  return R"({"success":true,"events":[
  {"id":"e1","type":"PLAYER_FIRST_JOIN","at":"2026-03-02T09:00:00Z","player":{"name":"Alex","uuid":"c06f8906-4c8a-4911-9c29-ea1dbd1aab82"},"data":{"memberNumber":1042}},
  {"id":"e2","type":"SHOP_PURCHASE","at":"2026-03-02T09:01:00Z","player":{"name":"Steve"},"data":{"label":"Grade Héros","price":"9.99"}},
  {"id":"e3","type":"VOTE","at":"2026-03-02T09:02:00Z","player":{"name":"Alex","uuid":null},"data":{"service":"serveurs-minecraft"}},
  {"id":"e4","type":"CLAN_CREATED","at":"2026-03-02T09:03:00Z","player":null,"data":{"name":"Les Loups","tag":"LUP"}},
  {"id":"e5","type":"SMP_COINFLIP","at":"2026-03-02T09:04:00Z","player":{"name":"Steve"},"data":{"pot":5000,"loser":"Alex"}},
  {"id":"e6","type":"SMP_AUCTION_SOLD","at":"2026-03-02T09:05:00Z","player":{"name":"Alex"},"data":{"price":250,"item":"minecraft:diamond_sword","count":1,"buyer":"Steve"}},
  {"id":"e7","type":"PLAYER_LEVEL_UP","at":"2026-03-02T09:06:00Z","player":{"name":"Alex"},"data":{"level":12}},
  {"id":"e8","type":"VOTE","at":"2026-03-02T09:07:00Z","data":{}}
]})";
}

std::string FakeWebApi::sample_players() {
  // The total is given apart from the modes; the statuses are ONLINE, MAINTENANCE, null and
  // absent, and one mode has zero players.
  return R"({"success":true,"onlinePlayers":312,"modes":[
  {"key":"skyblock","players":120,"status":"ONLINE"},
  {"key":"survie","players":0,"status":"MAINTENANCE"},
  {"key":"pvp","players":45,"status":null},
  {"key":"events","players":3}
]})";
}

std::string FakeWebApi::real_invite() {
  // Opened in binary so the fixture's bytes are served unchanged; when the file cannot be opened,
  // nothing is copied and the result is an empty string.
  std::ifstream in(std::string(TESS_FIXTURES_DIR) + "/discord/invite_reply.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace tess::test

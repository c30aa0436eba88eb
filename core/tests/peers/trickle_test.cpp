// Every kind of request the launcher makes, against a peer that sends its reply one byte at a time and
// never goes silent: each ends with the network error of the client's minimum rate instead of holding an
// install, a sign-in or a command for as long as the peer likes.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "accounts/microsoft_chain.hpp"
#include "accounts/signin.hpp"
#include "endpoints/endpoints.hpp"
#include "modes/art_cache.hpp"
#include "modes/catalog.hpp"
#include "mods/modrinth.hpp"
#include "net/download.hpp"
#include "net/get_json.hpp"
#include "net/request.hpp"
#include "server/feed.hpp"
#include "server/news.hpp"
#include "server/players.hpp"
#include "support/fake_catalog.hpp"
#include "support/fake_http.hpp"
#include "support/temp_dir.hpp"

namespace tess {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::Reply;

// A minute's minimum rate in short: under 1 KiB in 300 ms. The peer sends 20 bytes a second.
net::ClientSettings trickle_settings() {
  net::ClientSettings s;
  s.proxy = {};
  s.min_rate = {1024, 300ms};
  s.retry_base_delay = 1ms;
  return s;
}

constexpr std::string_view kTooSlow = "network error: operation too slow: fewer than 1024 bytes received in 300 ms";

template <class T> std::optional<CoreError> error_of(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

struct Kind {
  const char* name;
  const char* path;  // what the peer answers, slowly
  std::function<std::optional<CoreError>(const net::NetContext&, FakeHttpServer&, const std::filesystem::path&)> run;
};

TEST(TricklingPeer, EveryKindOfRequestEndsWithTheNetworkError) {
  const std::string json_body = R"({"success":true,"padding":")" + std::string(400, 'p') + R"("})";
  const Kind kinds[] = {
      {"a reply read whole", "/reply",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         return error_of(net::send(ctx, net::Request::get(s.url("/reply"))));
       }},
      {"a metadata document", "/mc/game/version_manifest_v2.json",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         return error_of(net::get_json<json::Value>(ctx, s.url("/mc/game/version_manifest_v2.json")));
       }},
      {"a download, on each of its attempts", "/file.jar",
       [](const net::NetContext& ctx, FakeHttpServer& s, const std::filesystem::path& dir) {
         return error_of(net::download_one(ctx, {s.url("/file.jar"), dir / "file.jar", std::nullopt, std::nullopt}));
       }},
      {"the catalog", "/v1/modes.json",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         return error_of(modes::fetch_bytes(ctx, s.url("/v1/modes.json")));
       }},
      {"mode art", "/v1/art/icon.png",
       [](const net::NetContext& ctx, FakeHttpServer& s, const std::filesystem::path& dir) {
         const modes::ArtCache cache(dir / "art", test::service_root(s));
         return error_of(modes::fetch_art(cache, ctx, test::service_root(s) + "v1/art/icon.png"));
       }},
      {"the web API", "/feed",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         return error_of(server::fetch_feed(ctx, s.base_url()));
       }},
      {"Discord's count", "/invites/tessaly",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         return error_of(server::fetch_discord_online(ctx, s.base_url(), "tessaly"));
       }},
      {"Modrinth", "/v2/search",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         const mods::ModrinthClient client{s.url("/v2"), ctx, nullptr};
         return error_of(mods::search_mods(client, {"sodium", std::nullopt, "1.21.1", "fabric", "relevance", 0}));
       }},
      {"the Microsoft sign-in's start", "/oauth20_connect.srf",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         const endpoints::MicrosoftEndpoints e{s.url("/oauth20_connect.srf"), "", "", "", "", ""};
         return error_of(accounts::request_device_code(ctx, e));
       }},
      {"the Xbox Live chain", "/user/authenticate",
       [](const net::NetContext& ctx, FakeHttpServer& s, const auto&) {
         const endpoints::MicrosoftEndpoints e{"", "", s.url("/user/authenticate"), "", "", ""};
         return error_of(accounts::exchange_microsoft_token(ctx, e, accounts::MsaToken{"access", "refresh"}));
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    FakeHttpServer peer;
    peer.serve(kind.path, Reply::json(json_body).slow(1, 50ms));
    test::TempDir dir;
    const auto error = kind.run(net::http_client(trickle_settings()), peer, dir.path());
    peer.release_all();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(core_error_display(*error), kTooSlow);
    EXPECT_STREQ(error_code(*error), "network");
  }
}

}  // namespace
}  // namespace tess

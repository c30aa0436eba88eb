/*
 * Tests send and its helpers against a scripted local HTTP server. It covers the headers added to
 * every request, cancellation, the idle limit against a steady trickle, the wait for a head, the
 * redirect cap, which URL schemes are accepted, how bodies and queries are encoded, the
 * whole-exchange time limit, the body and head caps, environment proxies and Retry-After parsing.
 * Each test builds a context with http_client, sends Request objects and inspects the Reply, the
 * error, or the requests the server recorded.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "build_settings/version.hpp"
#include "net/client.hpp"
#include "net/headers.hpp"
#include "net/request.hpp"
#include "support/fake_http.hpp"
#include "support/faster_limits.hpp"

namespace tess::net {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::Reply;

// The proxies of the machine running the tests play no part.
ClientSettings direct_settings() {
  ClientSettings s;
  s.proxy = {};
  return s;
}

TEST(Send, EveryRequestCarriesTheUserAgentAndNothingElseOfOurs) {
  FakeHttpServer server;
  server.serve("/a", Reply::ok("hello").header("X-Thing", "1"));
  auto ctx = http_client(direct_settings());
  // Two sends are made, and every request the server recorded is checked, not just the first.
  for (int i = 0; i < 2; ++i) {
    auto r = send(ctx, Request::get(server.url("/a")));
    ASSERT_TRUE(r) << core_error_display(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hello");
    // The header was served as X-Thing and is found by its lower-case name, so find_header ignores
    // letter case.
    EXPECT_EQ(find_header(r->headers, "x-thing"), "1");
  }
  for (const auto& req : server.requests("/a")) {
    EXPECT_EQ(req.header("User-Agent"), "TessLauncher/" + std::string(build_settings::launcher_version()));
    // No compression is requested and no credentials are sent unless a request asks for them.
    EXPECT_FALSE(req.header("Accept-Encoding").has_value());
    EXPECT_FALSE(req.header("Authorization").has_value());
  }
}

TEST(Send, AnAlreadyCancelledContextSendsNothing) {
  FakeHttpServer server;
  server.serve("/a", Reply::ok("x"));
  auto ctx = http_client(direct_settings());
  ctx.cancel.cancel();
  auto r = send(ctx, Request::get(server.url("/a")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Cancelled>());
  // Zero requests reach the server: cancellation is checked before connecting.
  EXPECT_EQ(server.total_count(), 0u);
}

TEST(Send, CancellingWhileWaitingForTheHeadEndsAtOnce) {
  FakeHttpServer server;
  server.serve("/slow", Reply::ok("late").delay_head(30s));
  auto ctx = http_client(direct_settings());
  std::jthread canceller([&] {
    server.wait_for_count("/slow", 1);
    // The head is delayed 30 s, so a Cancelled result arriving at all shows the wait ended on
    // cancellation.
    ctx.cancel.cancel();
  });
  auto r = send(ctx, Request::get(server.url("/slow")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Cancelled>());
}

TEST(Send, SilenceLongerThanTheIdleLimitFailsButSteadyPiecesNeverDo) {
  FakeHttpServer server;
  const std::string body(64, 'b');
  server.serve("/stalled", Reply::ok(body).stall(10));
  // The head comes after 5 s, more than three times the 1.5 s idle limit set below.
  server.serve("/late-head", Reply::ok(body).delay_head(5s));
  // Pieces 200 ms apart: the whole body takes longer than the idle limit.
  server.serve("/steady", Reply::ok(body).slow(8, 200ms));
  ClientSettings s = direct_settings();
  // The steady body is 64 bytes sent 8 at a time, every 200 ms: 8 pieces take 1.6 s in all, longer
  // than this limit, yet no silence lasts more than 200 ms.
  s.idle_limit = 1500ms;
  auto ctx = http_client(s);

  for (const char* path : {"/stalled", "/late-head"}) {
    auto r = send(ctx, Request::get(server.url(path)));
    ASSERT_FALSE(r) << path;
    ASSERT_TRUE(r.error().is<error::Network>()) << core_error_display(r.error());
    // The message gives the idle limit in milliseconds.
    EXPECT_EQ(core_error_display(r.error()), "network error: operation timed out: nothing received for 1500 ms");
  }
  auto steady = send(ctx, Request::get(server.url("/steady")));
  ASSERT_TRUE(steady) << core_error_display(steady.error());
  EXPECT_EQ(steady->body, body);
}

// A peer may take its time to answer (a search, a large version list): the wait for the head is bounded by
// the silence limit alone, and the minimum rate holds the reply only once it comes. A head at 50 s, then a
// small body at twice the minimum rate: it comes whole. Played 10 times faster.
TEST(Send, TheWaitForAReplyIsNotTakenForSlowness) {
  constexpr int kFaster = 10;
  FakeHttpServer server;
  const std::string body(24 << 10, 'b');
  const ClientSettings s = test::shipped_limits_faster(kFaster);
  // The interval is the window divided by the number of 2048-byte pieces needed to send twice the
  // minimum rate's bytes. For example, 4096 bytes per window W would give 2 × 4096 / 2048 = 4
  // pieces, so one every W/4.
  const auto twice_the_rate = s.min_rate.window / (2 * s.min_rate.bytes / 2048);
  // The head waits 5 s at this speed, and the 24 KiB body then comes in 12 pieces of 2048 bytes.
  server.serve("/late", Reply::ok(body).delay_head(50'000ms / kFaster).slow(2048, twice_the_rate));
  auto r = send(http_client(s), Request::get(server.url("/late")));
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(r->body, body);
}

TEST(Send, RedirectsAreFollowedUpToTen) {
  FakeHttpServer server;
  // Paths /r0 to /r10 each redirect to the next one, and /r11 answers.
  for (int i = 0; i < 11; ++i) {
    server.serve(fmt::format("/r{}", i), Reply::redirect(fmt::format("/r{}", i + 1)));
  }
  server.serve("/r11", Reply::ok("end"));
  auto ctx = http_client(direct_settings());

  // Starting at /r1 takes exactly ten redirects to reach /r11. Starting at /r0 below takes eleven,
  // which fails.
  auto ten = send(ctx, Request::get(server.url("/r1")));
  ASSERT_TRUE(ten) << core_error_display(ten.error());
  EXPECT_EQ(ten->body, "end");
  // final_url reports where the chain ended, not the URL that was requested.
  EXPECT_EQ(ten->final_url, server.url("/r11"));

  auto eleven = send(ctx, Request::get(server.url("/r0")));
  ASSERT_FALSE(eleven);
  EXPECT_TRUE(eleven.error().is<error::Network>());
}

TEST(Send, OnlyHttpAndHttpsAreSpoken) {
  FakeHttpServer server;
  server.serve("/to-file", Reply::redirect("file:///etc/passwd"));
  auto ctx = http_client(direct_settings());
  // Each case must fail as a Network error: a file URL, an FTP URL, a redirect to a file URL, text
  // that is not a URL, and a refused port.
  for (const std::string& url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                 server.url("/to-file"), std::string("not a url"),
                                 std::string("http://127.0.0.1:1/refused")}) {
    auto r = send(ctx, Request::get(url));
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().is<error::Network>()) << url << ": " << core_error_display(r.error());
  }
}

TEST(Send, BodiesHeadersAndQueriesGoOutAsBuilt) {
  FakeHttpServer server;
  server.serve("/post", Reply::json("{}"));
  server.serve("/get", Reply::ok("ok"));
  auto ctx = http_client(direct_settings());

  // json_body sets the JSON content type, and bearer sets the Authorization header.
  ASSERT_TRUE(send(ctx, Request::post(server.url("/post")).json_body(R"({"a":1})").bearer("t0k")));
  // Form values are percent-encoded, with a space as %20 and not +, and & as %26, as checked
  // below.
  ASSERT_TRUE(send(ctx, Request::post(server.url("/post")).form_body({{"grant_type", "device code"}, {"x", "a&b"}})));
  // Query values are percent-encoded as UTF-8 (é becomes %C3%A9) and keep the order in which they
  // were added.
  ASSERT_TRUE(send(ctx, Request::get(server.url("/get")).query("q", "é /?").query("limit", "24")));

  auto posts = server.requests("/post");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].body, R"({"a":1})");
  EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
  EXPECT_EQ(posts[0].header("Authorization"), "Bearer t0k");
  EXPECT_EQ(posts[1].body, "grant_type=device%20code&x=a%26b");
  EXPECT_EQ(posts[1].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(server.requests("/get").at(0).target, "/get?q=%C3%A9%20%2F%3F&limit=24");
}

TEST(Send, AWholeExchangeLimitCutsAnEndlessTrickle) {
  FakeHttpServer server;
  // One byte every 50 ms means 100 bytes take about 5 s. No gap comes near an idle limit, so only
  // the 300 ms time_limit can end the exchange.
  server.serve("/trickle", Reply::ok(std::string(100, 't')).slow(1, 50ms));
  auto ctx = http_client(direct_settings());
  auto r = send(ctx, Request::get(server.url("/trickle")).time_limit(300ms));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Network>());
}

// A hostile or broken server cannot make the launcher keep more than the cap of the reply's kind.
TEST(Send, BodiesAndHeadsPastTheirCapStopThere) {
  FakeHttpServer server;
  // With no limit set on the request, the cap is 4194304 bytes (4 MiB), far less than the 64 MiB
  // offered.
  server.serve("/endless", Reply::endless(64u << 20));
  server.serve("/exact", Reply::ok(std::string(1000, 'e')));
  server.serve("/one-more", Reply::ok(std::string(1001, 'e')));
  Reply heavy_head = Reply::ok("small body");
  // 300 headers of 1000 bytes each come to about 300 KB of head, past the 262144-byte head cap.
  // That is reported as invalid data rather than a network error.
  for (int i = 0; i < 300; ++i) heavy_head.header(fmt::format("X-Filler-{}", i), std::string(1000, 'h'));
  server.serve("/heavy-head", heavy_head);
  auto ctx = http_client(direct_settings());

  auto endless = send(ctx, Request::get(server.url("/endless")));
  ASSERT_FALSE(endless);
  EXPECT_EQ(core_error_display(endless.error()),
            "network error: " + server.url("/endless") + ": reply larger than 4194304 bytes");

  // The limit is inclusive: exactly 1000 bytes pass, and 1001 fail.
  auto exact = send(ctx, Request::get(server.url("/exact")).limit_body(1000));
  ASSERT_TRUE(exact) << core_error_display(exact.error());
  EXPECT_EQ(exact->body.size(), 1000u);
  auto over = send(ctx, Request::get(server.url("/one-more")).limit_body(1000));
  ASSERT_FALSE(over);
  EXPECT_EQ(core_error_display(over.error()),
            "network error: " + server.url("/one-more") + ": reply larger than 1000 bytes");

  auto head = send(ctx, Request::get(server.url("/heavy-head")));
  ASSERT_FALSE(head);
  EXPECT_EQ(core_error_display(head.error()),
            "invalid data: " + server.url("/heavy-head") + ": reply head larger than 262144 bytes");
}

TEST(Send, PlainHttpGoesThroughTheProxyOfTheEnvironment) {
  FakeHttpServer proxy;
  // A host in .invalid never resolves, so the request can only succeed through the proxy. The
  // proxy receives the absolute URL as its target.
  proxy.serve("http://tessaly.invalid/probe", Reply::ok("via proxy"));
  ClientSettings s = direct_settings();
  s.proxy.http = proxy.base_url();
  auto ctx = http_client(s);
  auto r = send(ctx, Request::get("http://tessaly.invalid/probe"));
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(r->body, "via proxy");
  EXPECT_EQ(proxy.all_requests().at(0).target, "http://tessaly.invalid/probe");
}

TEST(ProxySettings, BothLetterCasesAreReadLowerCaseFirst) {
  std::map<std::string, std::string> env = {
      {"HTTP_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:2"}, {"HTTPS_PROXY", "http://upper:2"},
      {"all_proxy", ""},                {"ALL_PROXY", "socks5://all:3"},  {"NO_PROXY", "localhost,.lan"}};
  // The lookup reads from the map, so the test's environment does not affect the result.
  auto p = ProxySettings::from_lookup([&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
  // Only the upper-case HTTP_PROXY is set, so it is used. For HTTPS the lower-case name wins over
  // the upper-case one. The empty all_proxy is passed over for ALL_PROXY.
  EXPECT_EQ(p.http, "http://upper:1");
  EXPECT_EQ(p.https, "http://lower:2");
  EXPECT_EQ(p.all, "socks5://all:3");
  EXPECT_EQ(p.no_proxy, "localhost,.lan");
  EXPECT_EQ(p.for_scheme("http"), "http://upper:1");
  // With no HTTP proxy left, for_scheme falls back to the proxy for all schemes.
  p.http.clear();
  EXPECT_EQ(p.for_scheme("http"), "socks5://all:3");
}

TEST(RetryAfter, OnlyWholeSecondsAreUnderstood) {
  // Values are accepted only as whole non-negative seconds, with surrounding spaces or tabs and
  // one leading + allowed, up to the largest 64-bit value. Overflow, signs other than a single +,
  // fractions, units, dates, control bytes and non-ASCII text all give nullopt.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"120", 120},
      {" 7 ", 7},
      {"\t7", 7},
      {"+7", 7},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"++7", std::nullopt},
      {"7 s", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"7\x01", std::nullopt},
      {"\xC3\xA9", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(retry_after({{"retry-after", value}}), expected) << value;
  }
  EXPECT_EQ(retry_after({}), std::nullopt);
  // The name matches in either letter case, and when the header repeats, the first value is used.
  EXPECT_EQ(retry_after({{"Retry-After", "3"}, {"Retry-After", "9"}}), 3u);
}

TEST(Send, RetryAfterIsReadFromTheWire) {
  FakeHttpServer server;
  server.serve("/busy", Reply::status_only(503).retry_after("12"));
  auto r = send(http_client(direct_settings()), Request::get(server.url("/busy")));
  // A 503 is still a successful send: the status and headers are returned for the caller to read.
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(r->status, 503);
  EXPECT_EQ(retry_after(r->headers), 12u);
}

}  // namespace
}  // namespace tess::net

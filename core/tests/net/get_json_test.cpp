/*
 * Tests get_json against a scripted local HTTP server: decoding a manifest fixture, a full
 * manifest over a slow but steady link, HTTP statuses, bodies that don't decode, the reply size
 * cap, and cancellation. Each test scripts replies on a FakeHttpServer, calls
 * get_json<VersionManifest> with a context and checks either the decoded fields or the error's
 * kind, code and display text.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "fs/read_file.hpp"
#include "install/version_records.hpp"
#include "net/get_json.hpp"
#include "net/request.hpp"
#include "support/fake_http.hpp"
#include "support/faster_limits.hpp"

namespace tess::net {
namespace {

using namespace std::chrono_literals;
using install::VersionManifest;
using test::FakeHttpServer;
using test::Reply;

// The proxy is cleared so that proxy settings from the environment cannot route requests away from
// the local fake server.
NetContext direct_context() {
  ClientSettings s;
  s.proxy = {};
  return http_client(s);
}

std::string fixture(const char* name) {
  // The read's value is used directly, so each fixture file must exist under TESS_FIXTURES_DIR.
  return fs::read_file(std::filesystem::path(TESS_FIXTURES_DIR) / name).value();
}

TEST(GetJson, ReadsTheRealVersionManifest) {
  FakeHttpServer server;
  // The excerpt fixture holds 30 version entries, and the assertions below depend on that count.
  server.serve("/mc/game/version_manifest_v2.json", Reply::json(fixture("mojang/version_manifest_v2.excerpt.json")));
  auto r = get_json<VersionManifest>(direct_context(), server.url("/mc/game/version_manifest_v2.json"));
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(r->latest.release, "1.21.1");
  ASSERT_EQ(r->versions.size(), 30u);
  EXPECT_EQ(r->versions.front().id, "1.21.1");
  EXPECT_EQ(r->versions.front().sha1, "94f420093e771cd1e72614184736b044c747a8df");
}

// The whole vendor manifest (0.3 MB) at 3 KB/s, 24 kbit/s, takes a minute and a half, longer than a window of
// the minimum rate but well above that rate: it comes whole. Played 200 times faster.
TEST(GetJson, TheVersionManifestComesWholeOverASlowSteadyLink) {
  // At 3000 bytes per second, 0.3 MB takes about 100 s. Played 200 times faster, each 3000-byte
  // piece comes every 5 ms, and the client's limits come from shipped_limits_faster with the same
  // factor.
  constexpr int kFaster = 200;
  FakeHttpServer server;
  const std::string manifest = fixture("mojang/version_manifest_v2.json");
  server.serve("/mc/game/version_manifest_v2.json", Reply::json(manifest).slow(3000, 1000ms / kFaster));
  auto r = get_json<VersionManifest>(http_client(test::shipped_limits_faster(kFaster)),
                                     server.url("/mc/game/version_manifest_v2.json"));
  ASSERT_TRUE(r) << core_error_display(r.error());
  // The full fixture lists 764 versions, so any truncated body would fail this count or fail to
  // decode.
  EXPECT_EQ(r->versions.size(), 764u);
}

TEST(GetJson, StatusesAreErrorsNamingTheCallersUrl) {
  FakeHttpServer server;
  // The redirect is followed to /new, which is not served, so the server answers 404.
  server.serve("/old", Reply::redirect("/new"));
  server.serve("/teapot", Reply::status_only(418, "{}"));
  auto ctx = direct_context();

  auto gone = get_json<VersionManifest>(ctx, server.url("/old"));  // redirected to an unscripted path
  ASSERT_FALSE(gone);
  // The message names the URL the caller passed (/old), not the URL reached after the redirect.
  EXPECT_EQ(core_error_display(gone.error()), "HTTP 404 for " + server.url("/old"));
  EXPECT_STREQ(error_code(gone.error()), "not_found");

  auto teapot = get_json<VersionManifest>(ctx, server.url("/teapot"));
  ASSERT_FALSE(teapot);
  // The status decides the error before the body is read: a 418 with a decodable "{}" body still
  // gives invalid_data.
  EXPECT_STREQ(error_code(teapot.error()), "invalid_data");
}

TEST(GetJson, BodiesThatDoNotReadAreNetworkErrors) {
  FakeHttpServer server;
  // The JSON is complete at column 55, and the stray x sits at column 57 after one space, which is
  // the position the expected message reports.
  server.serve("/trailing", Reply::json(R"({"latest":{"release":"a","snapshot":"b"},"versions":[]} x)"));
  // This object is valid JSON but lacks the versions array.
  server.serve("/wrong", Reply::json(R"({"latest":{"release":"a","snapshot":"b"}})"));
  server.serve("/html", Reply::ok("<html></html>"));
  auto ctx = direct_context();
  for (const char* path : {"/trailing", "/wrong", "/html"}) {
    auto r = get_json<VersionManifest>(ctx, server.url(path));
    ASSERT_FALSE(r) << path;
    // All three bodies give a Network error, not invalid data, and the decoder's reason follows
    // the fixed prefix.
    ASSERT_TRUE(r.error().is<error::Network>()) << path << ": " << core_error_display(r.error());
    EXPECT_TRUE(core_error_display(r.error()).starts_with("network error: error decoding response body: ")) << path;
  }
  auto trailing = get_json<VersionManifest>(ctx, server.url("/trailing"));
  EXPECT_EQ(core_error_display(trailing.error()),
            "network error: error decoding response body: trailing characters at line 1 column 57");
}

// A body that cannot be kept whole is one that could not be read: the network error.
TEST(GetJson, AnEndlessDocumentStopsAtTheReplyCap) {
  FakeHttpServer server;
  // The server offers up to 64 MiB of spaces. Spaces are valid JSON whitespace, so the decoder
  // never fails on them, and only kReplyLimit stops the read.
  server.serve("/endless", Reply::endless(64u << 20, std::string(64 * 1024, ' ')));
  auto r = get_json<VersionManifest>(direct_context(), server.url("/endless"));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_display(r.error()),
            fmt::format("network error: {}: reply larger than {} bytes", server.url("/endless"), kReplyLimit));
}

TEST(GetJson, CancellationComesFirst) {
  FakeHttpServer server;
  // With the head held back for 30 s, a prompt Cancelled result can only come from cancellation,
  // not from a reply.
  server.serve("/slow", Reply::json("{}").delay_head(30s));
  auto ctx = direct_context();

  auto cancelled = direct_context();
  cancelled.cancel.cancel();
  auto before = get_json<VersionManifest>(cancelled, server.url("/slow"));
  ASSERT_FALSE(before);
  EXPECT_TRUE(before.error().is<error::Cancelled>());
  // A count of zero shows that a context cancelled beforehand never opens a connection.
  EXPECT_EQ(server.total_count(), 0u);

  std::jthread canceller([&] {
    // Waiting until the server has seen the request makes the cancel land while get_json is
    // waiting for the head.
    server.wait_for_count("/slow", 1);
    ctx.cancel.cancel();
  });
  auto during = get_json<VersionManifest>(ctx, server.url("/slow"));
  ASSERT_FALSE(during);
  EXPECT_TRUE(during.error().is<error::Cancelled>());
}

}  // namespace
}  // namespace tess::net

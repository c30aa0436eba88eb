/*
 * Tests the Modrinth client functions against the fake service that ModsRig holds. Each test
 * builds a rig and takes a client from it, calls free functions such as project_versions,
 * versions_by_hash or search_mods, then checks the requests the fake recorded and the decoded
 * results. The tests cover exact request targets and bodies, newest-first ordering, empty inputs,
 * very large hash replies, how statuses and undecodable bodies become errors, and rate-limit
 * retries driven by Retry-After. They also cover the launcher's request limiter, which concurrent
 * callers share and which keeps a permit through a wait.
 */
#include "mods/modrinth.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "mods/version_choice.hpp"
#include "support.hpp"
#include "support/log_capture.hpp"

namespace tess::mods {
namespace {

using test::ModsRig;
using tess::test::Reply;

// Log target that LogCapture filters on to pick out the rate-limit warnings.
constexpr std::string_view kTarget = "tess_core::mods::modrinth";

TEST(ModrinthClient, SendsEachRequestWithItsExactPathQueryAndBody) {
  ModsRig rig;
  auto client = rig.client();

  // Loader and game version go into the query as percent-encoded one-element JSON arrays, loaders
  // first.
  auto versions = project_versions(client, tess::test::FakeModrinth::kLithium, "1.20.4", "fabric");
  ASSERT_TRUE(versions) << core_error_display(versions.error());
  auto sent = rig.modrinth.api().requests("/v2/project/gvQqBUqZ/version");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target,
            "/v2/project/gvQqBUqZ/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.20.4%22%5D");

  // The ids are joined into one JSON array in the order given; the first project in the reply
  // decodes with slug "sodium".
  const std::vector<std::string> ids = {"AANobbMI", "gvQqBUqZ"};
  auto projects = projects_by_ids(client, ids);
  ASSERT_TRUE(projects);
  EXPECT_EQ(rig.modrinth.api().requests("/v2/projects")[0].target,
            "/v2/projects?ids=%5B%22AANobbMI%22%2C%22gvQqBUqZ%22%5D");
  ASSERT_EQ(projects->size(), 2u);
  EXPECT_EQ((*projects)[0].slug, "sodium");

  // The short "0000" reaches the body unchanged, so the client does not check hash length.
  const std::vector<std::string> hashes = {"4a0744beb2246d93cb475d21a5a53faa556956e0", "0000"};
  ASSERT_TRUE(versions_by_hash(client, hashes));
  auto by_hash = rig.modrinth.api().requests("/v2/version_files")[0];
  EXPECT_EQ(by_hash.method, "POST");
  EXPECT_EQ(by_hash.body, R"({"algorithm":"sha1","hashes":["4a0744beb2246d93cb475d21a5a53faa556956e0","0000"]})");
  EXPECT_EQ(by_hash.header("Content-Type"), "application/json");

  // The update body lists its keys alphabetically, with game version and loader each wrapped as a
  // one-element array.
  ASSERT_TRUE(latest_versions_by_hash(client, hashes, "1.20.4", "fabric"));
  EXPECT_EQ(rig.modrinth.api().requests("/v2/version_files/update")[0].body,
            R"({"algorithm":"sha1","game_versions":["1.20.4"],"hashes":["4a0744beb2246d93cb475d21a5a53faa556956e0","0000"],"loaders":["fabric"]})");

  // Positional fields: query text, category, game version, loader, sort, offset; the category adds
  // a facet after the loader and version facets.
  SearchQuery query{"iris shaders", "optimization", "1.21.1", "fabric", "relevance", 48};
  ASSERT_TRUE(search_mods(client, query));
  // An empty query still sends "query=" and a reset category drops its facet; the limit stays 24
  // whatever the offset.
  query.query = "";
  query.category.reset();
  query.sort = "downloads";
  query.offset = 0;
  ASSERT_TRUE(search_mods(client, query));
  auto searches = rig.modrinth.api().requests("/v2/search");
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[0].target,
            "/v2/search?query=iris%20shaders&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C"
            "%5B%22versions%3A1.21.1%22%5D%2C%5B%22categories%3Aoptimization%22%5D%5D&index=relevance&offset=48&limit=24");
  EXPECT_EQ(searches[1].target,
            "/v2/search?query=&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C"
            "%5B%22versions%3A1.21.1%22%5D%5D&index=downloads&offset=0&limit=24");

  ASSERT_TRUE(version_by_id(client, "nMhjKWVE"));
  EXPECT_EQ(rig.modrinth.api().count("/v2/version/nMhjKWVE"), 1u);
}

TEST(ModrinthClient, DecodesTheRealRepliesAndOrdersVersionsNewestFirst) {
  ModsRig rig;
  auto client = rig.client();
  // The service's own order is not relied on: a newer and an older version listed after the real ones.
  for (const auto& [id, date] : {std::pair{"newest", "2030-01-01T00:00:00Z"}, {"oldest", "2001-01-01T00:00:00Z"}}) {
    // One version far newer and one far older are added after the recorded ones, so only the
    // client's own sort can put them at the ends.
    rig.modrinth.add_version({.project = std::string(tess::test::FakeModrinth::kLithium), .id = id,
                              .version_number = id, .date_published = date, .game_versions = {"1.20.1"},
                              .file_name = std::string(id) + ".jar", .content = id});
  }
  auto versions = project_versions(client, tess::test::FakeModrinth::kLithium, "1.20.1", "fabric");
  ASSERT_TRUE(versions) << core_error_display(versions.error());
  ASSERT_GE(versions->size(), 3u);
  EXPECT_EQ(versions->front().id, "newest");
  EXPECT_EQ(versions->back().id, "oldest");
  // date_published values are compared as strings; RFC 3339 timestamps in one format sort
  // lexically in time order.
  for (std::size_t i = 1; i < versions->size(); ++i) {
    EXPECT_GE((*versions)[i - 1].date_published, (*versions)[i].date_published);
  }
  auto version = version_by_id(client, "nMhjKWVE");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->project_id, "gvQqBUqZ");
  ASSERT_TRUE(primary_file(*version));

  const std::vector<std::string> hashes = {"4a0744beb2246d93cb475d21a5a53faa556956e0"};
  auto by_hash = versions_by_hash(client, hashes);
  ASSERT_TRUE(by_hash);
  ASSERT_EQ(by_hash->count(hashes[0]), 1u);

  // 13560 total hits and three hits come from the recorded search reply that the fake serves.
  auto page = search_mods(client, SearchQuery{"", std::nullopt, "1.21.1", "fabric", "downloads", 0});
  ASSERT_TRUE(page) << core_error_display(page.error());
  EXPECT_EQ(page->total_hits, 13560u);
  EXPECT_EQ(page->hits.size(), 3u);
}

// Empty id or hash lists return empty results without a single request reaching the fake.
TEST(ModrinthClient, EmptyListsSendNothing) {
  ModsRig rig;
  auto client = rig.client();
  EXPECT_EQ(projects_by_ids(client, {}).value().size(), 0u);
  EXPECT_EQ(versions_by_hash(client, {}).value().size(), 0u);
  EXPECT_EQ(latest_versions_by_hash(client, {}, "1.21.1", "fabric").value().size(), 0u);
  EXPECT_EQ(rig.modrinth.api_requests(), 0u);
}

// An import sends every jar's hash in one request: 3,300 known jars answer with a real version each, some
// 4.4 MB in all, past the cap of a single document.
TEST(ModrinthClient, HashLookupsOfThousandsOfJarsComeWhole) {
  ModsRig rig;
  auto client = rig.client();
  const std::string version = test::real_document("modrinth/version_lithium_nMhjKWVE.json");
  // Answers every requested hash with the same recorded version document; a comma goes before
  // every entry but the first, since reply is longer than "{" only once one has been added.
  auto every_hash_known = [&](const tess::test::RecordedRequest& request) {
    auto body = json::read_bytes<json::Value>(request.body);
    std::string reply = "{";
    for (const json::Value& hash : *body.value().find("hashes")->if_array()) {
      reply += fmt::format("{}\"{}\":{}", reply.size() > 1 ? "," : "", *hash.if_string(), version);
    }
    return Reply::json(reply + "}");
  };
  rig.modrinth.api().serve_with("/v2/version_files", every_hash_known);
  rig.modrinth.api().serve_with("/v2/version_files/update", every_hash_known);
  std::vector<std::string> hashes;
  // "{:040x}" pads to 40 hex digits, so i = 255 gives 38 zeros then "ff": 3300 distinct hashes
  // shaped like SHA-1.
  for (int i = 0; i < 3300; ++i) hashes.push_back(fmt::format("{:040x}", i));

  auto known = versions_by_hash(client, hashes);
  ASSERT_TRUE(known) << core_error_display(known.error());
  // Every hash must come back, which needs the whole multi-megabyte reply to be read and decoded.
  EXPECT_EQ(known->size(), hashes.size());
  auto latest = latest_versions_by_hash(client, hashes, "1.21.1", "fabric");
  ASSERT_TRUE(latest) << core_error_display(latest.error());
  EXPECT_EQ(latest->size(), hashes.size());
}

TEST(ModrinthClient, StatusesAndBadBodiesBecomeTheirErrors) {
  ModsRig rig;
  auto client = rig.client();
  // An unknown project: the service's 404, with the URL that was asked.
  auto unknown = project_versions(client, "nope", "1.21.1", "fabric");
  ASSERT_FALSE(unknown);
  const auto* status = unknown.error().get_if<error::HttpStatus>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->status, 404);
  // The error URL is api_base plus the path without "/v2", so api_base itself ends in "/v2".
  EXPECT_EQ(status->url, rig.modrinth.api_base() +
                             "/project/nope/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.1%22%5D");

  // An empty list is a list; HTML or a cut document is a decoding failure, not a status.
  for (const char* body : {"[]", "<html>busy</html>", R"([{"id":"a")"}) {
    rig.modrinth.api().serve("/v2/project/odd/version", Reply::json(body));
    auto versions = project_versions(client, "odd", "1.21.1", "fabric");
    if (std::string_view(body) == "[]") {
      ASSERT_TRUE(versions);
      EXPECT_TRUE(versions->empty());
    } else {
      ASSERT_FALSE(versions);
      // Both the HTML page and the truncated array fail as error::Network rather than as a status.
      EXPECT_TRUE(versions.error().is<error::Network>()) << core_error_debug(versions.error());
    }
  }

  // An API base that is no URL cannot be sent again after a 429, so nothing is sent at all.
  client.api_base = "not a url";
  auto broken = version_by_id(client, "x");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), CoreError(error::Mods{"a Modrinth request could not be retried"}));
}

TEST(ModrinthClient, RateLimitWaitsWhatTheServiceAsksThenGivesUpAfterThreeSends) {
  struct Case {
    std::size_t limited;
    std::optional<std::string> retry_after;
    std::string wait;  // the wait each warning announces
  };
  // limited is how many 429 replies come before success. A missing header waits 1s, " 7 " is
  // trimmed to 7s, "120" is capped at 10s, and three 429s exhaust the sends.
  const Case cases[] = {{1, std::nullopt, "1s"}, {1, "0", "0s"}, {1, " 7 ", "7s"}, {2, "120", "10s"}, {3, "2", "2s"}};
  for (const auto& c : cases) {
    ModsRig rig;
    tess::test::LogCapture log;
    rig.modrinth.rate_limit(c.limited, c.retry_after);
    auto version = version_by_id(rig.client(), "nMhjKWVE");
    auto warnings = log.events(log::Level::Warn, kTarget);
    // The third 429 is the last send and is not waited on, so at most two warnings appear.
    const std::size_t waits = std::min<std::size_t>(c.limited, 2);
    ASSERT_EQ(warnings.size(), waits) << c.retry_after.value_or("none");
    for (std::size_t i = 0; i < waits; ++i) {
      EXPECT_EQ(warnings[i].message, "Modrinth rate limit hit, waiting");
      EXPECT_EQ(*warnings[i].field("attempt"), std::to_string(i + 1));
      EXPECT_EQ(*warnings[i].field("wait"), c.wait);
    }
    if (c.limited < 3) {
      ASSERT_TRUE(version) << core_error_display(version.error());
      EXPECT_EQ(version->id, "nMhjKWVE");
    } else {
      ASSERT_FALSE(version);
      const auto* status = version.error().get_if<error::HttpStatus>();
      ASSERT_NE(status, nullptr);
      EXPECT_EQ(status->status, 429);
      EXPECT_STREQ(error_code(version.error()), "network");
    }
    // Sends are limited+1, capped at 3: with limited 2 the third send succeeds; with limited 3 the
    // third send's 429 is returned.
    EXPECT_EQ(rig.modrinth.api_requests(), std::min<std::size_t>(c.limited + 1, 3));
  }
}

TEST(ModrinthClient, RetryAfterSecondsFollowTheirRules) {
  // Missing, empty, sign-only, negative, date-form, overflowing or control-character values fall
  // back to 1. A leading "+" and surrounding spaces or tabs are accepted, and 120 is capped at 10.
  const std::pair<std::optional<std::string>, std::uint64_t> cases[] = {
      {std::nullopt, 1}, {"0", 0},  {"120", 10}, {"+5", 5}, {"  7  ", 7}, {"-5", 1},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1}, {"", 1}, {"+", 1}, {"-", 1}, {"99999999999999999999999", 1},
      {"3\x01", 1}, {"\t4\t", 4}};
  for (const auto& [value, secs] : cases) {
    net::Headers headers;
    if (value) headers.emplace_back("retry-after", *value);
    EXPECT_EQ(retry_after_secs(headers), secs) << value.value_or("none");
  }
}

// Twenty threads each make one call while every reply is delayed 40 ms, so calls overlap and the
// limiter must hold them to its permit count.
TEST(ModrinthClient, NeverMoreThanFourRequestsInFlightAmongTwentyCallers) {
  ModsRig rig;
  rig.modrinth.delay_replies(std::chrono::milliseconds(40));
  auto client = rig.client();
  std::atomic<int> failures = 0;
  std::vector<std::thread> callers;
  for (int i = 0; i < 20; ++i) {
    callers.emplace_back([&] {
      if (!version_by_id(client, "nMhjKWVE")) ++failures;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(rig.modrinth.api_requests(), 20u);
  EXPECT_LE(rig.modrinth.max_in_flight(), kModrinthPermits);
  // More than one request in flight shows the calls really ran in parallel rather than one by one.
  EXPECT_GT(rig.modrinth.max_in_flight(), 1u);
  // Every permit is returned once all calls have finished.
  EXPECT_EQ(rig.launcher->modrinth_limiter().in_use(), 0u);
}

TEST(ModrinthClient, APermitIsHeldAcrossTheRateLimitWaitAndGivenBackWhenTheCallIsAbandoned) {
  ModsRig rig;
  auto& limiter = rig.launcher->modrinth_limiter();
  std::vector<RequestLimiter::Permit> held;
  // The test holds three permits itself, so the call under test takes the next one.
  for (int i = 0; i < 3; ++i) held.push_back(limiter.acquire(rt::CancelToken()).value());
  rig.modrinth.rate_limit(1, "10");
  auto client = rig.client();
  // Makes the "10" of Retry-After a ten-second wait, long enough to cancel in the middle of it.
  client.retry_after_unit = std::chrono::seconds(1);
  rt::CancelToken abandon;
  client.net.cancel = abandon;
  // Starts as a failure so that a thread which never assigns outcome cannot pass.
  Result<ProjectVersion> outcome = fail(error::Mods{"not run"});
  std::thread call([&] { outcome = version_by_id(client, "nMhjKWVE"); });
  // Waits until the first send, the one answered with 429, has reached the fake.
  ASSERT_TRUE(rig.modrinth.api().wait_for_count("/v2/version/nMhjKWVE", 1));
  // The call is in its ten-second wait and keeps the fourth permit through it.
  EXPECT_EQ(limiter.in_use(), 4u);
  // Cancelling during the wait ends the call as error::Cancelled and returns its permit, leaving
  // only the test's three in use.
  abandon.cancel();
  call.join();
  EXPECT_TRUE(!outcome && outcome.error().is<error::Cancelled>());
  EXPECT_EQ(limiter.in_use(), 3u);
}

}  // namespace
}  // namespace tess::mods

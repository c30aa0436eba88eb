/*
 * Tests the file downloader against a loopback FakeHttpServer: download_one for a single item,
 * download_all for batches with progress reports, plus retry_wait and hash_file. The tests cover
 * whether a file in place is kept or fetched, and how a body goes through a ".part" temporary file
 * renamed onto the target, so failures leave the old target and no temporary behind. They also
 * cover which failures are retried and after what wait, size and rate limits, cancellation, batch
 * concurrency and ending on the first failure. The Download fixture gives each test a server, a
 * temporary folder and a proxy-free context that some tests replace with tuned settings.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "build_settings/version.hpp"
#include "fs/temporary.hpp"
#include "net/download.hpp"
#include "net/hash.hpp"
#include "support/fake_http.hpp"
#include "support/faster_limits.hpp"
#include "support/log_capture.hpp"
#include "support/other_writer.hpp"
#include "support/page_cache.hpp"
#include "support/temp_dir.hpp"

namespace tess::net {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::Reply;
namespace fs = std::filesystem;

// The SHA-1 of "abc", the well-known test vector, used as the digest of the bodies served below.
constexpr std::string_view kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";

// Clears the proxy so that requests to the loopback server are not sent through the machine's
// proxies.
ClientSettings direct_settings() {
  ClientSettings s;
  s.proxy = {};
  return s;
}

void write_file(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every ".part" file below `root`.
std::vector<fs::path> part_files(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() == ".part") out.push_back(e.path());
  }
  return out;
}

class Download : public ::testing::Test {
 protected:
  FakeHttpServer server;
  test::TempDir dir;
  NetContext ctx = http_client(direct_settings());

  // Builds an item that fetches from the server path into a target under the temporary folder,
  // with an optional expected digest and size.
  DownloadItem item(const std::string& path, const fs::path& target, std::optional<std::string> sha1 = {},
                    std::optional<std::uint64_t> size = {}) {
    return DownloadItem{server.url(path), dir / target, std::move(sha1), size};
  }
};

TEST_F(Download, FetchesIntoNewFoldersAndLeavesNoTemporaryFile) {
  server.serve("/abc", Reply::ok("abc"));
  // The target's parent folders do not exist yet and are created by the download. The path is not
  // ASCII.
  auto r = download_one(ctx, item("/abc", "données/a/b/abc.txt", std::string(kAbcSha1), 3));
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_TRUE(*r);
  EXPECT_EQ(read(dir / "données/a/b/abc.txt"), "abc");
  // The placed file has owner read and write permissions only.
  EXPECT_EQ(fs::status(dir / "données/a/b/abc.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(part_files(dir.path()).empty());
  // Every request names the launcher and its build version in the User-Agent header.
  EXPECT_EQ(server.requests("/abc").at(0).header("User-Agent"),
            "TessLauncher/" + std::string(build_settings::launcher_version()));
}

// Temporary files that a killed run left go when a batch next downloads into their folder; those of a
// folder the batch only checks stay, and so does one that a writer of this process holds.
TEST_F(Download, AFolderWrittenInLosesTheTemporaryFilesOfKilledRuns) {
  server.serve("/abc", Reply::ok("abc"));
  write_file(dir / "checked" / "kept.txt", "abc");
  fs::create_directories(dir / "fetched");
  // One leftover in the folder the batch writes to and one in the folder it only checks. The
  // helper makes each look like what a killed process left behind.
  const fs::path stale_fetched = tess::test::leftover_of_killed_writer(dir / "fetched" / "old.jar");
  const fs::path stale_checked = tess::test::leftover_of_killed_writer(dir / "checked" / "old.jar");
  // A temporary name held by this process, standing for a download still being written.
  const tess::fs::TemporaryName in_progress(dir / "fetched" / "other.jar");
  write_file(in_progress.path(), "being written");
  // kept.txt already matches its digest, so its folder is only checked, while new.txt is fetched
  // into "fetched".
  const DownloadItem items[] = {item("/abc", "checked/kept.txt", std::string(kAbcSha1)),
                                item("/abc", "fetched/new.txt", std::string(kAbcSha1))};
  ASSERT_TRUE(download_all(ctx, items, [](const FilesProgress&) {}));
  EXPECT_FALSE(fs::exists(stale_fetched));
  EXPECT_TRUE(fs::exists(in_progress.path()));
  EXPECT_TRUE(fs::exists(stale_checked));
  EXPECT_EQ(read(dir / "fetched" / "new.txt"), "abc");
}

TEST_F(Download, KeepsOrFetchesByHashThenSize) {
  server.serve("/abc", Reply::ok("abc"));
  struct Case {
    const char* name;
    std::optional<std::string> in_place;  // none: no file
    std::optional<std::string> sha1;
    std::optional<std::uint64_t> size;
    bool fetched;
  };
  const std::string upper_sha1 = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  // Fetches are decided as follows: a digest is compared without regard to case; a size is checked
  // only when there is no digest; with neither, any non-empty file is kept and an empty one is
  // fetched again. That makes four fetches here.
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt, std::nullopt, true},
      {"hash matches in upper case", "abc", upper_sha1, 3, false},
      {"hash differs", "abd", std::string(kAbcSha1), 3, true},
      {"size differs", "abcd", std::nullopt, 3, true},
      {"size matches, no hash", "xyz", std::nullopt, 3, false},
      {"neither, not empty", "xyz", std::nullopt, std::nullopt, false},
      {"neither, empty", "", std::nullopt, std::nullopt, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path target = dir / fmt::format("f{}", n++);
    if (c.in_place) write_file(target, *c.in_place);
    const std::size_t before = server.count("/abc");
    auto r = download_one(ctx, DownloadItem{server.url("/abc"), target, c.sha1, c.size});
    ASSERT_TRUE(r) << c.name << ": " << core_error_display(r.error());
    EXPECT_EQ(*r, c.fetched) << c.name;
    EXPECT_EQ(server.count("/abc") - before, c.fetched ? 1u : 0u) << c.name;
    if (c.fetched) {
      EXPECT_EQ(read(target), "abc") << c.name;
    }
  }
  // A digest of another length never matches: the file is fetched, and fails the same check.
  write_file(dir / "short", "abc");
  // A 39-character digest cannot equal any SHA-1, so the matching file is fetched again, and then
  // the fresh body fails the same check.
  auto r = download_one(ctx, item("/abc", "short", std::string(kAbcSha1.substr(0, 39))));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Integrity>());
  // The four fetches of the table plus this one.
  EXPECT_EQ(server.count("/abc"), 5u);
}

TEST_F(Download, RetriesServerErrorsWithGrowingWaits) {
  test::LogCapture logs;
  // Two 503 replies, then the body. The third attempt succeeds.
  server.serve_sequence("/flaky", {Reply::status_only(503), Reply::status_only(503), Reply::ok("abc")});
  auto r = download_one(ctx, item("/flaky", "flaky"));
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(server.count("/flaky"), 3u);
  EXPECT_EQ(read(dir / "flaky"), "abc");

  // One warning per failed attempt. The wait doubles from 300 ms, and each warning carries the
  // attempt, delay, error and URL.
  auto warnings = logs.events(log::Level::Warn, "tess_core::net");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].message, "download attempt failed");
  EXPECT_EQ(*warnings[0].field("attempt"), "1");
  EXPECT_EQ(*warnings[0].field("delay"), "300ms");
  EXPECT_EQ(*warnings[1].field("delay"), "600ms");
  EXPECT_EQ(*warnings[1].field("error"), "HTTP 503 for " + server.url("/flaky"));
  EXPECT_EQ(*warnings[1].field("url"), server.url("/flaky"));
}

TEST_F(Download, GivesUpAfterThreeAttemptsWithTheLastError) {
  server.serve("/broken", Reply::status_only(500));
  // A 500 is retried until three attempts are spent, and the error of the last one is returned.
  auto r = download_one(ctx, item("/broken", "broken"));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_display(r.error()), core_error_display(http_status_error(server.url("/broken"), 500)));
  EXPECT_STREQ(error_code(r.error()), "network");
  EXPECT_EQ(server.count("/broken"), 3u);
  // Nothing is placed when every attempt fails.
  EXPECT_FALSE(fs::exists(dir / "broken"));
}

TEST_F(Download, OtherStatusesFailAtOnceWithoutATemporaryFile) {
  server.serve("/gone", Reply::status_only(404, "nothing here"));
  server.serve("/forbidden", Reply::status_only(403));
  server.serve("/moved", Reply::redirect("/gone"));
  // 404 and 403 fail without a retry. The redirect is followed to /gone and fails with its 404.
  for (const char* path : {"/gone", "/forbidden", "/moved"}) {
    auto r = download_one(ctx, item(path, "target"));
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(core_error_display(r.error()),
              core_error_display(http_status_error(server.url(path), std::string_view(path) == "/forbidden" ? 403 : 404)));
  }
  // /gone was asked once directly and once through the redirect.
  EXPECT_EQ(server.count("/gone"), 2u);
  EXPECT_EQ(server.count("/forbidden"), 1u);
  auto r = download_one(ctx, item("/gone", "target"));
  // A 404 maps to the error code "not_found", unlike the "network" code of server errors.
  EXPECT_STREQ(error_code(r.error()), "not_found");
  // No target and no temporary file is left for any of these failures.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RetryWait, ServerDelaysAreCutAtThirtySeconds) {
  const ClientSettings s;
  // Without a server delay, the wait is 300 ms for attempt 1 and doubles with each attempt.
  EXPECT_EQ(retry_wait(s, 1, std::nullopt), 300ms);
  EXPECT_EQ(retry_wait(s, 2, std::nullopt), 600ms);
  // A server delay replaces the backoff, even one shorter than it (7 s at attempt 2). It is cut at
  // 30 s, 0 stays 0, and the largest 64-bit value is cut the same way.
  EXPECT_EQ(retry_wait(s, 1, 120), 30s);
  EXPECT_EQ(retry_wait(s, 2, 7), 7s);
  EXPECT_EQ(retry_wait(s, 1, 0), 0ms);
  EXPECT_EQ(retry_wait(s, 1, 30), 30s);
  EXPECT_EQ(retry_wait(s, 1, 18446744073709551615ull), 30s);
}

TEST_F(Download, TheServersDelayIsHonouredButCapped) {
  test::LogCapture logs;
  ClientSettings s = direct_settings();
  s.retry_delay_cap = 50ms;  // stands in for the 30 s cap
  ctx = http_client(s);
  // Retry-After of 120 s is cut to the lowered cap, giving the "50ms" delay below; a Retry-After
  // of 0 is honoured as no wait.
  server.serve_sequence("/busy", {Reply::status_only(429).retry_after("120"), Reply::ok("abc")});
  server.serve_sequence("/now", {Reply::status_only(503).retry_after("0"), Reply::ok("abc")});
  ASSERT_TRUE(download_one(ctx, item("/busy", "busy")));
  ASSERT_TRUE(download_one(ctx, item("/now", "now")));
  auto warnings = logs.events(log::Level::Warn, "tess_core::net");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(*warnings[0].field("delay"), "50ms");
  EXPECT_EQ(*warnings[1].field("delay"), "0s");
}

TEST_F(Download, ADigestMismatchLeavesTheTargetAsItWas) {
  server.serve("/abc", Reply::ok("abc"));
  write_file(dir / "t", "old");
  // A 40-character digest that "abc" does not have.
  auto r = download_one(ctx, item("/abc", "t", std::string(40, '0')));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_display(r.error()),
            core_error_display(error::Integrity{dir / "t", std::string(40, '0'), std::string(kAbcSha1)}));
  // A mismatch is not retried.
  EXPECT_EQ(server.count("/abc"), 1u);
  // The body is checked before the rename, so the old content stays.
  EXPECT_EQ(read(dir / "t"), "old");
  EXPECT_TRUE(part_files(dir.path()).empty());
}

// A body may not go past the size the item declares, whether the server announces more or nothing.
TEST_F(Download, ABodyPastItsDeclaredSizeStopsAndLeavesNothing) {
  server.serve("/announced", Reply::ok(std::string(100000, 'a')));
  // A body that keeps coming with no end announced, far past the declared size.
  server.serve("/endless", Reply::endless(256u << 20));
  for (const char* path : {"/announced", "/endless"}) {
    SCOPED_TRACE(path);
    write_file(dir / "t", "old");
    // Declaring 10 bytes makes both bodies too long.
    auto r = download_one(ctx, item(path, "t", std::nullopt, 10));
    ASSERT_FALSE(r);
    EXPECT_EQ(core_error_display(r.error()),
              "invalid data: " + server.url(path) + " sends more than its declared 10 bytes");
    // Too long a body is invalid data, not a network failure, so the download is not retried.
    EXPECT_EQ(server.count(path), 1u) << "not retried";
    EXPECT_EQ(read(dir / "t"), "old");
    EXPECT_TRUE(part_files(dir.path()).empty());
  }
  // A body of exactly the declared size is accepted.
  server.serve("/exact", Reply::ok("0123456789"));
  ASSERT_TRUE(download_one(ctx, item("/exact", "t", std::nullopt, 10)));
  EXPECT_EQ(read(dir / "t"), "0123456789");
}

// An exception thrown by the caller's observer never crosses curl: the download fails and cleans up.
TEST_F(Download, AnObserverThatThrowsFailsTheDownload) {
  server.serve("/abc", Reply::ok("abc"));
  // The observer sees each piece of the body with the reply headers; this one throws on the first.
  const PieceObserver throwing = [](const Headers&, std::size_t) { throw std::runtime_error("observer broke"); };
  auto r = download_one(ctx, item("/abc", "t"), throwing);
  ASSERT_FALSE(r);
  // The exception is caught inside the transfer and turned into a network error that carries its
  // message.
  EXPECT_EQ(core_error_display(r.error()), "network error: reply body could not be kept: observer broke");
  EXPECT_FALSE(fs::exists(dir / "t"));
  EXPECT_TRUE(part_files(dir.path()).empty());
}

TEST_F(Download, AnEmptyBodyMakesAnEmptyFile) {
  server.serve("/empty", Reply::ok(""));
  // The well-known SHA-1 of no bytes, so the empty body passes the digest check.
  auto r = download_one(ctx, item("/empty", "e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_TRUE(fs::exists(dir / "e"));
  EXPECT_EQ(fs::file_size(dir / "e"), 0u);
}

TEST_F(Download, ARenameThatFailsNamesTheTargetAndCleansUp) {
  server.serve("/abc", Reply::ok("abc"));
  // The rename onto a non-empty folder cannot succeed.
  fs::create_directories(dir / "occupied" / "inside");  // a non-empty folder where the file should go
  auto r = download_one(ctx, item("/abc", "occupied", std::nullopt, 3));
  ASSERT_FALSE(r);
  const auto* io = r.error().get_if<error::Io>();
  ASSERT_NE(io, nullptr) << core_error_display(r.error());
  // The Io error names the target, not the temporary file, and the temporary file is removed.
  EXPECT_EQ(io->path, dir / "occupied");
  EXPECT_TRUE(part_files(dir.path()).empty());
}

TEST_F(Download, AStalledBodyHitsTheIdleLimitOnEveryAttempt) {
  ClientSettings s = direct_settings();
  // A 300 ms idle limit with near-zero retry waits keeps the three attempts quick.
  s.idle_limit = 300ms;
  s.retry_base_delay = 1ms;
  ctx = http_client(s);
  // The body stalls for longer than the idle limit.
  server.serve("/stalled", Reply::ok(std::string(1000, 's')).stall(100));
  auto r = download_one(ctx, item("/stalled", "s"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Network>()) << core_error_display(r.error());
  // Each of the three attempts times out the same way.
  EXPECT_EQ(server.count("/stalled"), 3u);
  EXPECT_FALSE(fs::exists(dir / "s"));
  EXPECT_TRUE(part_files(dir.path()).empty());
}

// A file on a slow but steady link comes whole, however many windows of the minimum rate it takes: a
// download's whole-exchange limit follows its size at that rate. A trickle below it ends each attempt.
TEST_F(Download, ASteadyLinkIsNeverCutButATrickleIs) {
  ClientSettings s = direct_settings();
  // The minimum rate is 100 bytes per 200 ms window, that is 500 B/s.
  s.min_rate = {100, 200ms};
  s.retry_base_delay = 1ms;
  ctx = http_client(s);
  const std::string body(4000, 's');
  // 100 bytes every 50 ms is 2000 B/s, so 4000 bytes take about 2 s, many windows, and still
  // arrive. 1 byte every 50 ms is 20 B/s, below the minimum rate.
  server.serve("/steady", Reply::ok(body).slow(100, 50ms));
  server.serve("/trickle", Reply::ok(body).slow(1, 50ms));
  // Once with the size declared and once without, so both ways of setting the whole-exchange limit
  // let the steady file through.
  for (const std::optional<std::uint64_t> size : {std::optional<std::uint64_t>(4000), std::optional<std::uint64_t>()}) {
    auto steady = download_one(ctx, item("/steady", "steady", std::nullopt, size));
    ASSERT_TRUE(steady) << core_error_display(steady.error());
    EXPECT_EQ(read(dir / "steady"), body);
    fs::remove(dir / "steady");
  }
  auto trickle = download_one(ctx, item("/trickle", "trickle", std::nullopt, 4000));
  ASSERT_FALSE(trickle);
  EXPECT_EQ(core_error_display(trickle.error()), "network error: operation too slow: fewer than 100 bytes received in 200 ms");
  // The too-slow error is retried, and all three attempts fail the same way.
  EXPECT_EQ(server.count("/trickle"), 3u);
  EXPECT_TRUE(part_files(dir.path()).empty());
}

// Eight files that share a link of 4 KB/s, 32 kbit/s, get 0.5 KB/s each, less than the minimum rate, which
// is the link's: they all come whole. A peer that trickles among them is still ended, once the others no
// longer carry the link. Played 200 times faster.
TEST_F(Download, ABatchSharesTheMinimumRateOfItsLink) {
  constexpr int kFaster = 200;
  // Shipped limits with every time divided by 200.
  ctx = http_client(test::shipped_limits_faster(kFaster));
  const std::string body(100'000, 'b');
  std::vector<DownloadItem> items;
  for (int i = 0; i < 8; ++i) {
    const std::string path = fmt::format("/shared{}", i);
    // Each file gets 500 bytes per 5 ms, which is 500 B/s before the speed-up; eight of them make
    // the 4 KB/s link.
    server.serve(path, Reply::ok(body).slow(500, 1000ms / kFaster));
    items.push_back(item(path, fmt::format("shared/{}", i), std::nullopt, body.size()));
  }
  ASSERT_TRUE(download_all(ctx, items, [](const FilesProgress&) {}));
  for (const DownloadItem& placed : items) EXPECT_EQ(read(placed.path), body) << placed.path;

  // The last file is replaced by one that trickles. The other seven targets are removed so they
  // are fetched again alongside it.
  items.pop_back();
  server.serve("/trickle", Reply::ok(body).slow(1, 1000ms / kFaster));
  items.push_back(item("/trickle", "shared/trickle", std::nullopt, body.size()));
  for (int i = 0; i < 7; ++i) fs::remove(items[static_cast<std::size_t>(i)].path);
  auto trickle = download_all(ctx, items, [](const FilesProgress&) {});
  ASSERT_FALSE(trickle);
  EXPECT_EQ(core_error_display(trickle.error()),
            "network error: operation too slow: fewer than 32768 bytes received in 300 ms");
  EXPECT_EQ(server.count("/trickle"), 3u);
  // The seven steady files were placed even though the batch failed.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(read(items[static_cast<std::size_t>(i)].path), body);
  EXPECT_TRUE(part_files(dir.path()).empty());
}

// Eight transfers that share a slow link each get an eighth of it: a file smaller than what the minimum rate
// brings in a window takes several windows, as a large one does, and comes whole. On a link at twice the
// minimum rate (a margin for a loaded machine; the limits at the rate itself are those of ShippedLimits),
// played 50 times faster, each size on a link of its own.
TEST(DownloadShare, ABatchOnASlowLinkBringsFilesOfEverySize) {
  constexpr int kFaster = 50;
  // Shipped limits with every time divided by 50.
  const NetContext ctx = http_client(test::shipped_limits_faster(kFaster));
  const ClientSettings& s = ctx.client->settings();
  // Twice the minimum rate, shared by eight: 512 bytes for each transfer every 75 ms.
  constexpr std::size_t kPiece = 512;
  // The wait between 512-byte pieces such that eight transfers together deliver twice
  // min_rate.bytes per min_rate.window.
  const auto pace = s.min_rate.window * kPiece * kFilesInFlight / (s.min_rate.bytes * 2);
  test::TempDir dir;
  std::vector<std::jthread> links;
  // Sizes in KiB, each served by its own server on its own thread. The jthreads join when the test
  // ends.
  for (const std::size_t kib : {8, 24, 31, 63}) {
    links.emplace_back([&, kib] {
      FakeHttpServer server;
      const std::string body(kib << 10, 'k');
      std::vector<DownloadItem> items;
      for (std::size_t i = 0; i < kFilesInFlight; ++i) {
        const std::string path = fmt::format("/{}k/{}", kib, i);
        server.serve(path, Reply::ok(body).slow(kPiece, pace));
        items.push_back({server.url(path), dir / fmt::format("{}k-{}", kib, i), std::nullopt, body.size()});
      }
      auto done = download_all(ctx, items, [](const FilesProgress&) {});
      ASSERT_TRUE(done) << kib << " KiB: " << core_error_display(done.error());
      for (const DownloadItem& placed : items) EXPECT_EQ(read(placed.path), body) << placed.path;
      // As many requests as files means no file needed a second attempt.
      EXPECT_EQ(server.total_count(), kFilesInFlight) << kib << " KiB: a file was tried again";
    });
  }
}

TEST_F(Download, CancellingMidStreamRemovesTheTemporaryFile) {
  // The body stalls after it starts, so the transfer is still running when the cancel comes.
  server.serve("/big", Reply::ok(std::string(100000, 'b')).stall(5000));
  write_file(dir / "big", "previous");
  std::jthread canceller([&] {
    // Cancel once the body has started to land in its temporary file.
    for (int i = 0; i < 1000 && part_files(dir.path()).empty(); ++i) std::this_thread::sleep_for(5ms);
    // Cancels the shared token that the download in the main thread is watching.
    ctx.cancel.cancel();
  });
  auto r = download_one(ctx, item("/big", "big", std::nullopt, 100000));
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Cancelled>());
  // The previous target survives, and the Cancelled error is returned instead of a retry.
  EXPECT_EQ(read(dir / "big"), "previous");
  EXPECT_TRUE(part_files(dir.path()).empty());
}

TEST_F(Download, ACancelledTokenStopsFetchesButNotKeeps) {
  server.serve("/abc", Reply::ok("abc"));
  write_file(dir / "kept", "abc");
  // The token is cancelled before anything starts.
  ctx.cancel.cancel();
  std::vector<FilesProgress> reports;
  std::vector<DownloadItem> kept = {item("/abc", "kept", std::string(kAbcSha1))};
  EXPECT_TRUE(download_all(ctx, kept, [&](const FilesProgress& p) { reports.push_back(p); }));
  // A file that already matches its digest passes even under a cancelled token. Its report has 1
  // of 1 files done and 0 bytes, since no size was given.
  EXPECT_EQ(reports.back(), (FilesProgress{1, 1, 0, 0}));

  auto r = download_one(ctx, item("/abc", "new"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Cancelled>());
  // Fetching needs the network, so it fails at once without any request.
  EXPECT_EQ(server.total_count(), 0u);
}

TEST_F(Download, AnEmptyBatchReportsOnce) {
  std::vector<FilesProgress> reports;
  EXPECT_TRUE(download_all(ctx, {}, [&](const FilesProgress& p) { reports.push_back(p); }));
  // An empty batch still gives exactly one report, all zeros.
  EXPECT_EQ(reports, (std::vector<FilesProgress>{{0, 0, 0, 0}}));
}

TEST_F(Download, BatchReportsCountFilesAndGivenSizes) {
  server.serve("/ten", Reply::ok("0123456789"));
  server.serve("/any", Reply::ok("xyz"));
  server.serve("/five", Reply::ok("01234"));
  write_file(dir / "five", "01234");  // kept, still counted
  std::vector<DownloadItem> items = {item("/ten", "ten", std::nullopt, 10), item("/any", "any"),
                                     item("/five", "five", std::nullopt, 5)};
  std::vector<FilesProgress> reports;
  ASSERT_TRUE(download_all(ctx, items, [&](const FilesProgress& p) { reports.push_back(p); }));
  // One report before anything finishes, then one per file, the kept one included.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports.front(), (FilesProgress{0, 3, 0, 15}));
  EXPECT_EQ(reports.back(), (FilesProgress{3, 3, 15, 15}));
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].done_files, i);
    const auto step = reports[i].done_bytes - reports[i - 1].done_bytes;
    // Each report adds the declared size of the file just done: 10, 0 or 5, in whatever order the
    // files finish.
    EXPECT_TRUE(step == 10 || step == 0 || step == 5) << step;
  }
  EXPECT_EQ(server.count("/five"), 0u);
}

TEST_F(Download, NeverMoreThanEightInFlight) {
  std::vector<DownloadItem> items;
  for (int i = 0; i < 40; ++i) {
    const std::string path = fmt::format("/f{}", i);
    // Slow bodies keep transfers open long enough to overlap.
    server.serve(path, Reply::ok(std::string(64, 'x')).slow(32, 20ms));
    items.push_back(item(path, fmt::format("many/{}", i)));
  }
  std::uint64_t last = 0;
  ASSERT_TRUE(download_all(ctx, items, [&](const FilesProgress& p) { last = p.done_files; }));
  EXPECT_EQ(last, 40u);
  EXPECT_EQ(server.total_count(), 40u);
  // At most kFilesInFlight requests are open at once, and at least two overlap, so the batch does
  // run in parallel.
  EXPECT_LE(server.max_in_flight(), kFilesInFlight);
  EXPECT_GE(server.max_in_flight(), 2u);
}

TEST_F(Download, TheFirstFailureEndsTheBatchSilently) {
  std::vector<DownloadItem> items;
  // Fill all but one of the in-flight slots with long stalls.
  for (std::size_t i = 0; i + 1 < kFilesInFlight; ++i) {
    const std::string path = fmt::format("/slow{}", i);
    server.serve(path, Reply::ok(std::string(5000, 'x')).stall(1000));
    items.push_back(item(path, fmt::format("batch/{}", i)));
  }
  // The 404 comes after a short delay, while the slow transfers are still open.
  server.serve("/gone", Reply::status_only(404).delay_head(100ms));
  items.push_back(item("/gone", "batch/gone"));
  // Twenty items waiting for a free slot. The batch ends before any of them starts.
  for (int i = 0; i < 20; ++i) items.push_back(item("/never", fmt::format("batch/never{}", i)));

  std::vector<FilesProgress> reports;
  auto r = download_all(ctx, items, [&](const FilesProgress& p) { reports.push_back(p); });
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_display(r.error()), core_error_display(http_status_error(server.url("/gone"), 404)));
  // Only the opening report: no file finished before the failure.
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(server.count("/never"), 0u);
  // The stalled transfers are abandoned, and their temporary files are removed.
  EXPECT_TRUE(part_files(dir.path()).empty());
}

// The bytes of a placed file are on their way to the disk when its batch ends, so the flush before a
// marker that vouches for it finds little left to write.
TEST_F(Download, APlacedFileIsOnItsWayToTheDiskWhenTheBatchEnds) {
  // The check needs dirty-page counts, which some kernels and file systems do not report.
  if (!test::flushes_are_visible(dir.path())) GTEST_SKIP() << "this kernel or file system does not show flushes";
  std::vector<DownloadItem> items;
  for (int i = 0; i < 3; ++i) {
    const std::string path = fmt::format("/large{}", i);
    server.serve(path, Reply::ok(std::string(256 * 1024, static_cast<char>('a' + i))));
    items.push_back(item(path, fmt::format("placed/{}", i)));
  }
  ASSERT_TRUE(download_all(ctx, items, [](const FilesProgress&) {}));
  for (const DownloadItem& placed : items) {
    EXPECT_EQ(fs::file_size(placed.path), 256u * 1024);
    // No page of the placed file is still waiting to be written when download_all returns.
    EXPECT_EQ(test::dirty_pages(placed.path), 0u) << placed.path;
  }
}

TEST(HashFile, StreamsTheWholeFile) {
  test::TempDir dir;
  write_file(dir / "abc", "abc");
  write_file(dir / "empty", "");
  // A 3 MiB file, large enough to be read in several pieces, filled with a repeating byte pattern.
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  write_file(dir / "big", big);
  Sha1 whole;
  whole.update(big);

  // The known digests of "abc" and of no bytes.
  EXPECT_EQ(hash_file(dir / "abc"), std::string(kAbcSha1));
  EXPECT_EQ(hash_file(dir / "empty"), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // Hashing the file gives the same digest as hashing the same bytes in memory.
  EXPECT_EQ(hash_file(dir / "big"), whole.hex_digest());
  auto missing = hash_file(dir / "missing");
  ASSERT_FALSE(missing);
  ASSERT_TRUE(missing.error().is<error::Io>());
  // A missing file gives an Io error that names its path.
  EXPECT_EQ(missing.error().get_if<error::Io>()->path, dir / "missing");
}

}  // namespace
}  // namespace tess::net

// The one client under the load the launcher puts on it: many threads at once (the mods sync's resolutions,
// the page's reads on the blocking pool, the catalog, art and sign-in polls), single requests and batches
// together, against a peer that drops connections the client believes it can reuse, in plain HTTP and over
// TLS 1.3 as every service the launcher reaches speaks it (handshakes, session tickets arriving after them,
// resumptions). A race detector that sees inside libcurl and the TLS library runs this suite too (README,
// "Race detector").

#include <curl/curl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "net/download.hpp"
#include "net/request.hpp"
#include "net/transfer.hpp"
#include "support/dropping_server.hpp"
#include "support/temp_dir.hpp"

namespace tess::net {
namespace {

using test::DroppingServer;

constexpr int kFilesPerBatch = 10;

// Threads that send single requests, and threads that download batches.
struct Load {
  int request_threads;
  int batch_threads;
};

constexpr Load kPlainLoad{12, 4};
// A TLS handshake costs a race detector far more than a plain request, and drd's cost grows with the threads
// that run at once: fewer of them, still several handshakes and resumptions at a time.
constexpr Load kTlsLoad{4, 1};

// The requests each request thread sends (a tenth as many batches for the others): 250, or what
// TESS_STRESS_ROUNDS says, fewer for the race detectors, under which every thread runs many times slower.
int rounds() {
  const char* set =
      std::getenv("TESS_STRESS_ROUNDS");  // NOLINT(concurrency-mt-unsafe): read before any thread
  const int asked = set != nullptr ? std::atoi(set) : 0;
  return asked > 0 ? asked : 250;
}

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void hammer(const DroppingServer& server, const ClientSettings& settings, Load load) {
  test::TempDir dir;
  const NetContext ctx = http_client(settings);
  const int requests_each = rounds();
  const int batches_each = std::max(1, requests_each / 10);

  std::atomic<int> good_replies = 0;
  std::atomic<int> good_files = 0;
  std::vector<std::string> failures;
  std::mutex failures_lock;
  auto note = [&](std::string failure) {
    std::lock_guard guard(failures_lock);
    if (failures.size() < 10) failures.push_back(std::move(failure));
  };
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < load.request_threads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < requests_each; ++i) {
          const std::string path = fmt::format("/t{}/r{}", t, i);
          auto reply = send(ctx, Request::get(server.url(path)));
          if (!reply) {
            note(core_error_display(reply.error()));
          } else if (reply->status == 200 && reply->body == DroppingServer::body_for(path)) {
            ++good_replies;
          } else {
            note(fmt::format("{}: status {}, {} bytes", path, reply->status, reply->body.size()));
          }
        }
      });
    }
    for (int t = 0; t < load.batch_threads; ++t) {
      threads.emplace_back([&, t] {
        for (int b = 0; b < batches_each; ++b) {
          std::vector<DownloadItem> items;
          for (int f = 0; f < kFilesPerBatch; ++f) {
            const std::string path = fmt::format("/b{}/{}/{}", t, b, f);
            items.push_back({server.url(path), dir / path.substr(1), std::nullopt, std::nullopt});
          }
          if (auto done = download_all(ctx, items, [](const FilesProgress&) {}); !done) {
            note(core_error_display(done.error()));
            continue;
          }
          for (const DownloadItem& item : items) {
            if (read(item.path) == DroppingServer::body_for(item.url.substr(item.url.find("/b"))))
              ++good_files;
          }
        }
      });
    }
  }
  EXPECT_TRUE(failures.empty()) << fmt::format("{}", fmt::join(failures, "\n"));
  EXPECT_EQ(good_replies.load(), load.request_threads * requests_each);
  EXPECT_EQ(good_files.load(), load.batch_threads * batches_each * kFilesPerBatch);
  // Connections are kept and reused: far fewer than one a request, although every third one is dropped.
  const std::size_t requests = server.replies();
  EXPECT_LT(server.connections() * 4, requests) << server.connections() << " connections for " << requests;
}

ClientSettings direct() {
  ClientSettings settings;
  settings.proxy = {};
  // Under a race detector every thread runs many times slower, and a TLS handshake of the server and of
  // the client in the same process may take longer than the launcher gives a connection, or leave a
  // transfer silent or slower than the minimum rate for a while: the limits are not what this test is about.
  settings.connect_timeout = std::chrono::minutes(10);
  settings.idle_limit = std::chrono::minutes(10);
  settings.min_rate = {1, std::chrono::minutes(10)};
  return settings;
}

TEST(SharedClient, ThousandsOfRequestsFromManyThreadsOverDroppedConnections) {
  const DroppingServer server;
  hammer(server, direct(), kPlainLoad);
}

#ifdef TESS_TEST_HOOKS
ClientSettings trusting(const DroppingServer& server) {
  ClientSettings settings = direct();
  settings.test_ca_pem = server.certificate_pem();
  return settings;
}

TEST(SharedClient, ThousandsOfRequestsFromManyThreadsOverDroppedTlsConnections) {
  const DroppingServer server(DroppingServer::Scheme::Https);
  hammer(server, trusting(server), kTlsLoad);
}

// A libcurl before 8.10 hands the one TLS session object of its shared cache to the handshakes of every
// thread that resumes it, which change it as they go: there, a session made on one thread is never resumed
// on another. Later ones copy sessions in and out of the cache, and sharing them saves a full handshake.
TEST(SharedClient, ATlsSessionPassesBetweenThreadsOnlyWhereLibcurlCopiesIt) {
  const bool copies_sessions = curl_version_info(CURLVERSION_NOW)->version_num >= 0x080a00;
  const DroppingServer server(DroppingServer::Scheme::Https);
  const NetContext ctx = http_client(trusting(server));
  auto request_on_a_thread_of_its_own = [&](std::string_view path) {
    std::jthread([&] {
      auto reply = send(ctx, Request::get(server.url(path)));
      ASSERT_TRUE(reply) << core_error_display(reply.error());
      EXPECT_EQ(reply->body, DroppingServer::body_for(path));
    }).join();
  };
  request_on_a_thread_of_its_own("/first");
  ctx.client->shared().multis.close_idle();  // the second request needs a connection, and a handshake, of its own
  request_on_a_thread_of_its_own("/second");
  EXPECT_EQ(server.connections(), 2u);
  EXPECT_EQ(server.resumed() > 0, copies_sessions) << server.resumed() << " handshakes resumed a session";
}
#endif

}  // namespace
}  // namespace tess::net

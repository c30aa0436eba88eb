// The one client under the load the launcher puts on it: many threads at once (the mods sync's resolutions,
// the page's reads on the blocking pool, the catalog, art and sign-in polls), single requests and batches
// together, against a peer that drops connections the client believes it can reuse. A race detector that
// sees inside libcurl runs this suite too (README, "Race detector").

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "net/download.hpp"
#include "net/request.hpp"
#include "support/dropping_server.hpp"
#include "support/temp_dir.hpp"

namespace tess::net {
namespace {

using test::DroppingServer;

constexpr int kRequestThreads = 12;
constexpr int kBatchThreads = 4;
constexpr int kFilesPerBatch = 10;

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

TEST(SharedClient, ThousandsOfRequestsFromManyThreadsOverDroppedConnections) {
  DroppingServer server;
  test::TempDir dir;
  ClientSettings settings;
  settings.proxy = {};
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
    for (int t = 0; t < kRequestThreads; ++t) {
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
    for (int t = 0; t < kBatchThreads; ++t) {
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
  EXPECT_EQ(good_replies.load(), kRequestThreads * requests_each);
  EXPECT_EQ(good_files.load(), kBatchThreads * batches_each * kFilesPerBatch);
  // Connections are kept and reused: far fewer than one a request, although every third one is dropped.
  const std::size_t requests = server.replies();
  EXPECT_LT(server.connections() * 4, requests) << server.connections() << " connections for " << requests;
}

}  // namespace
}  // namespace tess::net

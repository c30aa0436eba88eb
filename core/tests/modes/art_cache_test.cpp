/*
 * Tests for the mode-art cache. art_file_name decides whether a URL is launcher art and maps it to
 * a file and content type. fetch_art downloads such a picture once, then serves it from disk.
 * prefetch_mode_art fetches every picture of a catalog snapshot. prune_art_cache deletes pictures
 * the snapshot no longer names. The fixture's fake server root is the cache's service root, so its
 * art URLs pass the origin check and its request counts show what the cache asked for.
 */
#include "modes/art_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "modes/catalog.hpp"
#include "modes/manifests.hpp"
#include "support/fake_catalog.hpp"
#include "support/fake_http.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::modes {
namespace {

using test::invalid_text;
using namespace std::chrono_literals;

TEST(ArtFileName, NamesLauncherPicturesAndRefusesTheRest) {
  const test::TempDir dir;
  // The cache gets its folder and the service root, and only URLs under that root are accepted.
  const ArtCache cache(dir / "art", "https://launcher.tessaly.invalid/");
  const std::string art = "https://launcher.tessaly.invalid/v1/art/";

  // The extension is matched without regard to case, and .jpeg is stored as .jpg. The stem is a
  // 40-character hash of the URL.
  auto jpeg = art_file_name(cache, art + "icon.JPEG");
  ASSERT_TRUE(jpeg) << core_error_display(jpeg.error());
  EXPECT_EQ(jpeg->path, dir / "art" / "5fb07567b4b7d7ff3237f700e1baacc7d79f496d.jpg");
  EXPECT_EQ(jpeg->content_type, "image/jpeg");

  const struct {
    std::string url;
    std::string_view extension;
    std::string_view content_type;
  } accepted[] = {
      {art + "a.png", ".png", "image/png"},     {art + "a.jpg", ".jpg", "image/jpeg"},
      {art + "a.gif", ".gif", "image/gif"},     {art + "a.WebP", ".webp", "image/webp"},
      {art + "a.png?v=2.zip", ".png", "image/png"}, {art + "a.png#x.svg", ".png", "image/png"},
      {"https://LAUNCHER.tessaly.invalid:443/a.png", ".png", "image/png"},
  };
  // The type comes from the path alone: a query or fragment that ends in another extension does
  // not change it. A host in capitals with the explicit port 443 still matches the root's origin.
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.url);
    auto file = art_file_name(cache, c.url);
    ASSERT_TRUE(file) << core_error_display(file.error());
    EXPECT_EQ(file->path.extension(), c.extension);
    EXPECT_EQ(file->path.stem().string().size(), 40u);
    EXPECT_EQ(file->content_type, c.content_type);
  }
  // The query is hashed, so two versions of one picture get separate files.
  EXPECT_NE(art_file_name(cache, art + "a.png?v=1")->path, art_file_name(cache, art + "a.png?v=2")->path)
      << "the query is part of what is hashed";

  const struct {
    std::string url;
    std::string_view reason;
  } refused[] = {
      {"https://cdn.example/v1/art/a.png", "not launcher art"},
      {"https://launcher.tessaly.invalid.evil.example/a.png", "not launcher art"},
      {"https://launcher.tessaly.invalid@evil.example/a.png", "not launcher art"},
      {"https://user@launcher.tessaly.invalid/a.png", "not launcher art"},
      {"http://launcher.tessaly.invalid/a.png", "not launcher art"},
      {"https://launcher.tessaly.invalid:8443/a.png", "not launcher art"},
      {"v1/art/a.png", "not launcher art"},
      {art + "icon", "not a picture"},
      {art + "icon.", "not a picture"},
      {art + "icon.svg", "not a picture"},
      {art + "icon?x=.png", "not a picture"},
  };
  // The refused URLs are another host, a host that only begins with the root's, user info before
  // either host, plain http, another port and a relative URL. The rest are paths without a
  // supported extension, including one whose only .png is in the query. The error text is the URL,
  // a colon and the reason.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.url);
    auto file = art_file_name(cache, c.url);
    ASSERT_FALSE(file);
    EXPECT_EQ(invalid_text(file.error()), c.url + ": " + std::string(c.reason));
  }
}

TEST(ArtFileName, StaysBelowTheRootsPath) {
  const test::TempDir dir;
  // A root with a path accepts art only from URLs below that path on the same host.
  const ArtCache cache(dir / "art", "https://launcher.tessaly.invalid/launcher/");
  EXPECT_TRUE(art_file_name(cache, "https://launcher.tessaly.invalid/launcher/v1/art/a.png"));
  EXPECT_FALSE(art_file_name(cache, "https://launcher.tessaly.invalid/other/a.png"));
}

class ArtCacheTest : public ::testing::Test {
 protected:
  // Builds a URL under the fake server's v1/art/ path.
  std::string art_url(std::string_view name) const { return test::service_root(server_) + "v1/art/" + std::string(name); }

  test::TempDir dir_;
  test::FakeHttpServer server_;
  // Constructing the cache does not create its folder, as the last test shows.
  ArtCache cache_{dir_ / "cache" / "art", test::service_root(server_)};
  // Declared after server_, so it is destroyed before the server.
  net::NetContext net_ = net::http_client();
};

TEST_F(ArtCacheTest, FetchesOnceThenServesFromDisk) {
  server_.serve("/v1/art/icon.png", test::Reply::ok("PNG bytes"));
  const auto url = art_url("icon.png");
  auto first = fetch_art(cache_, net_, url);
  ASSERT_TRUE(first) << core_error_display(first.error());
  EXPECT_EQ(first->bytes, "PNG bytes");
  EXPECT_EQ(first->content_type, "image/png");
  // The picture is stored at the path art_file_name gives for the same URL.
  EXPECT_EQ(fs::read_file(art_file_name(cache_, url)->path), "PNG bytes");

  // The server now answers 500, yet the second fetch succeeds from disk and the server still
  // counts a single request.
  server_.serve("/v1/art/icon.png", test::Reply::status_only(500));
  auto again = fetch_art(cache_, net_, url);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes, "PNG bytes");
  EXPECT_EQ(server_.count("/v1/art/icon.png"), 1u);
}

TEST_F(ArtCacheTest, SimultaneousRequestsForOneMissingPictureDownloadItOnce) {
  // The 300 ms delay keeps the first download open while the other three threads ask, so they have
  // to wait for it rather than start their own.
  server_.serve("/v1/art/back.jpg", test::Reply::ok("JPEG").delay_head(300ms));
  const auto url = art_url("back.jpg");
  // Each slot starts as a failure, so a thread that never ran would show.
  std::vector<Result<ArtPicture>> results(4, fail(invalid_data("not run")));
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = fetch_art(cache_, net_, url); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r) << core_error_display(r.error());
    EXPECT_EQ(r->bytes, "JPEG");
  }
  EXPECT_EQ(server_.count("/v1/art/back.jpg"), 1u);
}

TEST_F(ArtCacheTest, StoresNothingForAFailedOrOversizedDownload) {
  const auto missing = art_url("missing.png");
  // Two attempts at a missing picture each return HttpStatus 404 with the URL, and both reach the
  // server because failures are not stored.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto r = fetch_art(cache_, net_, missing);
    ASSERT_FALSE(r);
    const auto* status = r.error().get_if<error::HttpStatus>();
    ASSERT_NE(status, nullptr) << core_error_display(r.error());
    EXPECT_EQ(status->status, 404);
    EXPECT_EQ(status->url, missing);
  }
  EXPECT_EQ(server_.count("/v1/art/missing.png"), 2u) << "a failure is not remembered";

  // The size limit is inclusive: exactly max_art_bytes is accepted. One byte more is refused with
  // the byte count in the message, 8388609 there, and nothing is written.
  server_.serve("/v1/art/exact.webp", test::Reply::ok(std::string(max_art_bytes, 'x')));
  EXPECT_TRUE(fetch_art(cache_, net_, art_url("exact.webp")));

  server_.serve("/v1/art/huge.webp", test::Reply::ok(std::string(max_art_bytes + 1, 'x')));
  auto huge = fetch_art(cache_, net_, art_url("huge.webp"));
  ASSERT_FALSE(huge);
  EXPECT_EQ(invalid_text(huge.error()), art_url("huge.webp") + ": 8388609 bytes");
  EXPECT_FALSE(std::filesystem::exists(art_file_name(cache_, art_url("huge.webp"))->path));
  // A body that never ends is not read past the byte that shows it too long.
  server_.serve("/v1/art/endless.webp", test::Reply::endless(64u << 20));
  // A 64 MiB body fails as a network error, and no file is left behind.
  auto endless = fetch_art(cache_, net_, art_url("endless.webp"));
  ASSERT_FALSE(endless);
  EXPECT_TRUE(endless.error().is<error::Network>()) << core_error_display(endless.error());
  EXPECT_FALSE(std::filesystem::exists(art_file_name(cache_, art_url("endless.webp"))->path));
  EXPECT_FALSE(std::filesystem::exists(art_file_name(cache_, missing)->path));
}

TEST_F(ArtCacheTest, NeverFetchesArtOfAnotherOrigin) {
  test::FakeHttpServer elsewhere;
  elsewhere.serve("/v1/art/icon.png", test::Reply::ok("PNG"));
  // The other server's root is not the cache's, so the URL is refused before any request and
  // elsewhere sees none.
  const auto url = test::service_root(elsewhere) + "v1/art/icon.png";
  auto r = fetch_art(cache_, net_, url);
  ASSERT_FALSE(r);
  EXPECT_EQ(invalid_text(r.error()), url + ": not launcher art");
  EXPECT_EQ(elsewhere.total_count(), 0u);
}

// The whole road: a refresh brings the art in, a later refresh that drops a mode takes its files away.
TEST_F(ArtCacheTest, PrefetchesTheCatalogsArtAndPrunesWhatItDrops) {
  const test::CatalogSigner signer;
  // Serves a manifest with a signature from the signer whose key the catalog trusts.
  const auto serve = [&](const std::string& manifest) {
    test::serve_catalog(server_, manifest, signer.sign(manifest));
  };
  for (const auto* name : {"a-icon.png", "a-logo.webp", "a-back.jpg", "b-icon.png", "c-icon.png"}) {
    server_.serve(std::string("/v1/art/") + name, test::Reply::ok(name));
  }
  auto catalog = *load_mode_catalog(test::service_root(server_), dir_ / "cache" / "modes.json", signer.key());
  using test::image_art;
  using test::mode_json;
  // Modes a and gone carry image_art, three pictures each, while b has only its icon. Gone's
  // pictures are not served, so they come back 404.
  serve(test::manifest_json({mode_json("a", image_art), mode_json("b"), mode_json("gone", image_art)},
                            R"(,"published":1)"));
  ASSERT_TRUE(refresh_mode_catalog(catalog, net_));

  const test::LogCapture logs;
  // Every picture of the snapshot is fetched once. A failure is logged at Info as "mode art not
  // cached" with url and error fields, and the rest go on.
  prefetch_mode_art(cache_, net_, catalog_snapshot(catalog));
  EXPECT_EQ(server_.count("/v1/art/a-icon.png") + server_.count("/v1/art/a-logo.webp") +
                server_.count("/v1/art/a-back.jpg") + server_.count("/v1/art/b-icon.png"),
            4u);
  const auto not_cached = logs.events(log::Level::Info, "tess_core::modes::art");
  ASSERT_EQ(not_cached.size(), 3u) << "the three pictures of \"gone\" are not served";
  EXPECT_EQ(not_cached[0].message, "mode art not cached");
  EXPECT_EQ(*not_cached[0].field("url"), art_url("gone-icon.png"));
  EXPECT_NE(not_cached[0].field("error")->find("HTTP 404"), std::string::npos);

  // The second prefetch finds the served pictures on disk and sends no request for them.
  prefetch_mode_art(cache_, net_, catalog_snapshot(catalog));
  EXPECT_EQ(server_.count("/v1/art/a-icon.png"), 1u) << "cached pictures cost no request";

  // Files of writes in progress, folders and pictures asked for by the page stay until pruned.
  ASSERT_TRUE(fetch_art(cache_, net_, art_url("c-icon.png")));
  // Just before this, c-icon was fetched on demand though no mode names it, and the prune below
  // removes it. The .part file and the folder are set up to be left alone.
  const auto part = cache_.folder() / "0000000000000000000000000000000000000000.png.part";
  ASSERT_TRUE(fs::write_atomic(part.parent_path() / "keep" / "x.png", "x"));
  { std::ofstream(part) << "half"; }

  serve(test::manifest_json({mode_json("b")}, R"(,"published":2)"));
  ASSERT_TRUE(refresh_mode_catalog(catalog, net_));
  // The new catalog names only b, so pruning keeps b's icon, the .part file and the folder, and
  // removes a's pictures and c-icon.
  prune_art_cache(cache_, catalog_snapshot(catalog));

  std::set<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(cache_.folder())) left.insert(entry.path());
  const std::set<std::filesystem::path> expected{art_file_name(cache_, art_url("b-icon.png"))->path, part,
                                                 cache_.folder() / "keep"};
  EXPECT_EQ(left, expected);
}

TEST_F(ArtCacheTest, PruningAFolderThatIsNotThereDoesNothing) {
  // With an empty snapshot and a folder never created, pruning removes nothing and does not create
  // the folder.
  prune_art_cache(cache_, {});
  EXPECT_FALSE(std::filesystem::exists(cache_.folder()));
}

}  // namespace
}  // namespace tess::modes

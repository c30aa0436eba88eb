/*
 * Tests for the mode catalog. load_mode_catalog starts from the cached manifest when its signature
 * checks against the given key, and from the built-in manifest otherwise. refresh_mode_catalog
 * downloads the manifest and its signature from the service root. It accepts only a signed
 * manifest whose stamp is not older than the one held, then swaps it in and rewrites the cache.
 * catalog_read_stamp is the published stamp, 0 for the built-in list. The fixture pairs a
 * temporary cache file with a fake server and one signer whose key the catalog trusts.
 */
#include "modes/catalog.hpp"

#include <gtest/gtest.h>

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "modes/manifests.hpp"
#include "support/fake_catalog.hpp"
#include "support/fake_http.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::modes {
namespace {

using test::ids;
using test::invalid_text;
using test::published_manifest;

constexpr std::string_view unusable_warning = "cached modes manifest unusable, using the bundled one";

class ModeCatalogTest : public ::testing::Test {
 protected:
  // The manifest cache file; its signature lives at signature_path of this file.
  std::filesystem::path cache_file() const { return dir_ / "cache" / "modes.json"; }
  std::string root() const { return test::service_root(server_); }

  // Writes both files as a refresh stores them, and stops the test if either write fails.
  void write_cache(const std::string& manifest, const std::string& signature) {
    ASSERT_TRUE(fs::write_atomic(cache_file(), manifest));
    ASSERT_TRUE(fs::write_atomic(signature_path(cache_file()), signature));
  }

  ModeCatalog load() { return load_from(server_); }
  // Reports the load error through the test before the result is used.
  ModeCatalog load_from(const test::FakeHttpServer& server) {
    auto catalog = load_mode_catalog(test::service_root(server), cache_file(), signer_.key());
    EXPECT_TRUE(catalog) << core_error_display(catalog.error());
    return std::move(*catalog);
  }

  void serve(const std::string& manifest) { serve_on(server_, manifest); }
  void serve_on(test::FakeHttpServer& server, const std::string& manifest) {
    test::serve_catalog(server, manifest, signer_.sign(manifest));
  }

  // Mode ids of the manifest built into the launcher, the fallback when the cache is missing or
  // unusable.
  std::vector<std::string> builtin_ids() const { return ids(*builtin_modes()); }

  test::TempDir dir_;
  test::FakeHttpServer server_;
  test::CatalogSigner signer_;
  net::NetContext net_ = net::http_client();
};

TEST_F(ModeCatalogTest, WithoutACacheStartsFromTheBuiltInManifestSilently) {
  const test::LogCapture logs;
  auto catalog = load();
  EXPECT_EQ(ids(catalog_snapshot(catalog)), builtin_ids());
  EXPECT_EQ(catalog_read_stamp(catalog), 0u);

  const auto manifest = published_manifest(4, {"a"});
  // A manifest with no signature file beside it counts as no cache: the built-in list is used and
  // nothing is logged.
  ASSERT_TRUE(fs::write_atomic(cache_file(), manifest));  // no signature beside it
  EXPECT_EQ(ids(catalog_snapshot(load())), builtin_ids());
  EXPECT_TRUE(logs.events().empty());
}

TEST_F(ModeCatalogTest, UsesTheCachedManifestWhenItsSignatureHolds) {
  const auto manifest = published_manifest(12, {"b", "a"});
  // A trailing newline after the signature is accepted.
  write_cache(manifest, signer_.sign(manifest) + "\n");
  auto catalog = load();
  EXPECT_EQ(ids(catalog_snapshot(catalog)), (std::vector<std::string>{"b", "a"}));
  // The stamp is the manifest's published value, 12 here.
  EXPECT_EQ(catalog_read_stamp(catalog), 12u);
  EXPECT_EQ(catalog.manifest_url().text(), root() + "v1/modes.json");
  // Art URLs come out under the root's v1/art/ path. Lookup by id is exact, so "A" does not find
  // "a".
  EXPECT_EQ(find_mode(catalog, "a")->art.icon, root() + "v1/art/a-icon.png");
  EXPECT_FALSE(find_mode(catalog, "A"));
  EXPECT_FALSE(find_mode(catalog, "c"));
}

TEST_F(ModeCatalogTest, AnUnusableCacheFallsBackToTheBuiltInManifestWithAWarning) {
  const auto manifest = published_manifest(12, {"a"});
  // The last character becomes a space and a brace is appended, so the text no longer matches what
  // was signed.
  std::string changed = manifest;
  changed.back() = ' ';
  changed += '}';
  const test::CatalogSigner stranger;
  // This manifest is signed correctly but uses a schema this launcher does not read.
  const std::string schema2 = R"({"schema":2,"modes":[)" + test::mode_json("a") + "]}";
  const struct {
    std::string_view what;
    std::string manifest;
    std::string signature;
    std::string_view error;
  } cases[] = {
      {"changed after signing", changed, signer_.sign(manifest), "modes manifest signature does not match"},
      {"signed by another key", manifest, stranger.sign(manifest), "modes manifest signature does not match"},
      {"signature not base64", manifest, "not a signature", "modes manifest signature is not base64"},
      {"signed schema 2", schema2, signer_.sign(schema2), "modes manifest schema 2 (this launcher reads 1)"},
  };
  // Each case falls back to the built-in list with stamp 0 and logs one warning, whose error field
  // names the reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_cache(c.manifest, c.signature);
    const test::LogCapture logs;
    auto catalog = load();
    EXPECT_EQ(ids(catalog_snapshot(catalog)), builtin_ids());
    EXPECT_EQ(catalog_read_stamp(catalog), 0u);
    const auto warnings = logs.events(log::Level::Warn, "tess_core::modes");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, unusable_warning);
    ASSERT_NE(warnings[0].field("error"), nullptr);
    EXPECT_NE(warnings[0].field("error")->find(c.error), std::string::npos) << *warnings[0].field("error");
  }
}

TEST_F(ModeCatalogTest, AnUnparsableServiceRootFailsTheLoad) {
  // The manifest URL is the root with v1/modes.json appended, and the error text starts with that
  // URL.
  auto catalog = load_mode_catalog("not a root/", cache_file(), signer_.key());
  ASSERT_FALSE(catalog);
  EXPECT_TRUE(invalid_text(catalog.error()).starts_with("not a root/v1/modes.json: "));
}

TEST_F(ModeCatalogTest, ASignedNewerCatalogReplacesTheHeldOneAndIsCached) {
  auto catalog = load();
  const auto manifest = published_manifest(5, {"a", "b"});
  const auto signature = signer_.sign(manifest);
  test::serve_catalog(server_, manifest, signature);

  // The result tells whether the list of modes changed. The manifest and signature are written to
  // the cache exactly as served.
  auto changed = refresh_mode_catalog(catalog, net_);
  ASSERT_TRUE(changed) << core_error_display(changed.error());
  EXPECT_TRUE(*changed);
  EXPECT_EQ(ids(catalog_snapshot(catalog)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(catalog_read_stamp(catalog), 5u);
  EXPECT_EQ(fs::read_file(cache_file()), manifest);
  EXPECT_EQ(fs::read_file(signature_path(cache_file())), signature);
  EXPECT_EQ(ids(catalog_snapshot(load())), (std::vector<std::string>{"a", "b"})) << "the next start uses the cache";

  // The same list again, with an equal stamp: accepted, stored, and not a change.
  EXPECT_EQ(refresh_mode_catalog(catalog, net_), false);
  // The same modes in another order are a change.
  serve(published_manifest(6, {"b", "a"}));
  // Before this, the same list at the same stamp 5 passed because equal stamps are accepted, but
  // counted as no change. Here only the order differs, b then a, and that is a change.
  EXPECT_EQ(refresh_mode_catalog(catalog, net_), true);
  EXPECT_EQ(ids(catalog_snapshot(catalog)), (std::vector<std::string>{"b", "a"}));
}

TEST_F(ModeCatalogTest, ARefusedCatalogLeavesTheHeldOneAndTheCacheAlone) {
  const auto held = published_manifest(10, {"held"});
  const auto held_signature = signer_.sign(held);
  const auto older = published_manifest(9, {"older"});
  const auto newer = published_manifest(11, {"newer"});
  const test::CatalogSigner stranger;
  std::string tampered = newer;
  tampered.replace(tampered.find("newer"), 5, "other");
  // This manifest has no published field, so it reads as stamp 0.
  const std::string unpublished = test::manifest_json({test::mode_json("plain")});

  const struct {
    std::string_view what;
    std::function<void(test::FakeHttpServer&)> script;
    std::string_view error;
  } cases[] = {
      {"older", [&](auto& server) { serve_on(server, older); }, "invalid data: modes manifest published at 9, older than the one in hand (10)"},
      {"without a stamp", [&](auto& server) { serve_on(server, unpublished); }, "invalid data: modes manifest published at 0, older than the one in hand (10)"},
      {"unsigned", [&](auto& server) { server.serve("/v1/modes.json", test::Reply::json(newer)); }, ""},
      {"tampered", [&](auto& server) { test::serve_catalog(server, tampered, signer_.sign(newer)); },
       "invalid data: modes manifest signature does not match"},
      {"signed by another key", [&](auto& server) { test::serve_catalog(server, newer, stranger.sign(newer)); },
       "invalid data: modes manifest signature does not match"},
      {"S not reduced", [&](auto& server) { test::serve_catalog(server, newer, test::base64(signer_.sign_raw_with_unreduced_s(newer))); },
       "invalid data: modes manifest signature does not match"},
      {"R of small order", [&](auto& server) { test::serve_catalog(server, newer, test::base64(signer_.forge_raw_with_small_order_r(newer))); },
       "invalid data: modes manifest signature does not match"},
      {"manifest unavailable", [&](auto& server) { server.serve("/v1/modes.json", test::Reply::status_only(503)); }, ""},
      {"no usable mode", [&](auto& server) { serve_on(server, published_manifest(12, {"Bad"})); },
       "invalid data: modes manifest lists no usable mode"},
  };
  // Each row checks that a refused refresh leaves the held list, stamp 10 and both cache files as
  // they were. An empty error text means only the failure is checked. The older and unstamped rows
  // break the stamp rule, and the next four fail the signature check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeHttpServer server;  // no route left over from the previous row
    const auto net = net::http_client();  // goes first, so the server does not wait for its connections
    write_cache(held, held_signature);
    // The cache written just above holds stamp 10, so the load starts from it.
    auto catalog = load_from(server);
    ASSERT_EQ(catalog_read_stamp(catalog), 10u);
    c.script(server);
    auto result = refresh_mode_catalog(catalog, net);
    ASSERT_FALSE(result);
    if (!c.error.empty()) {
      EXPECT_EQ(core_error_display(result.error()), c.error);
    }
    EXPECT_EQ(ids(catalog_snapshot(catalog)), std::vector<std::string>{"held"});
    EXPECT_EQ(catalog_read_stamp(catalog), 10u);
    EXPECT_EQ(fs::read_file(cache_file()), held);
    EXPECT_EQ(fs::read_file(signature_path(cache_file())), held_signature);
  }
}

TEST_F(ModeCatalogTest, AMissingSignatureIsTheHttpErrorOfItsAddress) {
  auto catalog = load();
  server_.serve("/v1/modes.json", test::Reply::json(published_manifest(1, {"a"})));
  // The signature is fetched from the manifest URL plus .sig. Without it the refresh fails with
  // that address's 404 and no cache is written.
  auto result = refresh_mode_catalog(catalog, net_);
  ASSERT_FALSE(result);
  const auto* status = result.error().get_if<error::HttpStatus>();
  ASSERT_NE(status, nullptr) << core_error_display(result.error());
  EXPECT_EQ(status->status, 404);
  EXPECT_EQ(status->url, root() + "v1/modes.json.sig");
  EXPECT_FALSE(std::filesystem::exists(cache_file()));
}

TEST_F(ModeCatalogTest, AManifestWithoutAStampReplacesOnlyTheBuiltInOne) {
  auto catalog = load();
  serve(test::manifest_json({test::mode_json("plain")}));
  // The built-in list has stamp 0, as does this unstamped manifest, so the equal stamp is accepted
  // and the list changes.
  EXPECT_EQ(refresh_mode_catalog(catalog, net_), true);
  EXPECT_EQ(ids(catalog_snapshot(catalog)), std::vector<std::string>{"plain"});
  EXPECT_EQ(catalog_read_stamp(catalog), 0u);
}

}  // namespace
}  // namespace tess::modes

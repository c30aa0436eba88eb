/*
 * Tests the launcher's catalog handling from end to end, against a fake HTTP server and a test
 * signer. The fixture points the launcher settings at the fake server's service root and trusts
 * the signer's key, so any manifest served through `serve` passes verification. The first test
 * follows refresh, art prefetch, cached art reads, refusal of art outside the catalog, a failed
 * refresh and pruning, in that order. The second checks that a service root that cannot be parsed
 * stops `open_launcher`.
 */
#include <gtest/gtest.h>

#include "fs/data_dir.hpp"
#include "launcher/launcher.hpp"
#include "modes/manifests.hpp"
#include "support/fake_catalog.hpp"
#include "support/fake_http.hpp"
#include "support/temp_dir.hpp"

namespace tess::modes {
namespace {

using test::ids;
using test::invalid_text;

class LauncherCatalogTest : public ::testing::Test {
 protected:
  // The settings are filled before any launcher exists. A test that changes `settings_` must do so
  // before it calls `build` or `open_launcher`.
  LauncherCatalogTest() {
    settings_.service_root = test::service_root(server_);
    settings_.catalog_key = signer_.key();
  }

  // Each call opens a new launcher on the same data directory. That is how a test sees what a
  // later start reads back from the cache.
  std::unique_ptr<launcher::Launcher> build() { return launcher::build_launcher(dir_.path(), nullptr, settings_); }
  // The signature comes from the fixture's signer, so it verifies against `settings_.catalog_key`.
  void serve(const std::string& manifest) { test::serve_catalog(server_, manifest, signer_.sign(manifest)); }
  // A reference such as "art/a-icon.png" resolves against root + "v1/modes.json", which gives root
  // + "v1/art/a-icon.png".
  std::string art_url(std::string_view name) const { return settings_.service_root + "v1/art/" + std::string(name); }

  test::TempDir dir_;
  test::FakeHttpServer server_;
  test::CatalogSigner signer_;
  launcher::LauncherSettings settings_;
};

// The road the shell's refresh loop takes: refresh, prefetch, and prune only after a good refresh.
TEST_F(LauncherCatalogTest, RefreshPrefetchAndPruneThroughTheLauncherState) {
  auto state = build();
  // Before any refresh, the launcher's catalog is the built-in one.
  EXPECT_EQ(ids(catalog_snapshot(state->catalog())), ids(*builtin_modes()));

  // These cover mode a's icon, logo and backdrop from `image_art` and mode b's aurora icon.
  // "other.png" is on the same host but no mode lists it.
  for (const auto* name : {"a-icon.png", "a-logo.webp", "a-back.jpg", "b-icon.png", "other.png"}) {
    server_.serve(std::string("/v1/art/") + name, test::Reply::ok(name));
  }
  serve(test::manifest_json({test::mode_json("a", test::image_art), test::mode_json("b")}, R"(,"published":1)"));
  // The result holds whether the catalog changed: the ASSERT checks success and the next EXPECT
  // checks the change.
  auto changed = state->refresh_catalog();
  ASSERT_TRUE(changed) << core_error_display(changed.error());
  EXPECT_TRUE(*changed);
  state->prefetch_art();
  EXPECT_EQ(server_.count("/v1/art/a-icon.png"), 1u);

  auto icon = state->mode_art(art_url("a-icon.png"));
  ASSERT_TRUE(icon) << core_error_display(icon.error());
  EXPECT_EQ(icon->bytes, "a-icon.png");
  // The count stays at 1 after the prefetch and this read, so the read did not reach the server.
  EXPECT_EQ(server_.count("/v1/art/a-icon.png"), 1u) << "served from the cache";

  // The page gets only the catalog's own pictures, even of the service's own host.
  auto other = state->mode_art(art_url("other.png"));
  ASSERT_FALSE(other);
  EXPECT_EQ(invalid_text(other.error()), art_url("other.png") + ": not art of the catalog");
  // The refusal happens before any request is made.
  EXPECT_EQ(server_.count("/v1/art/other.png"), 0u);

  // The next start begins from what the refresh cached.
  EXPECT_EQ(ids(catalog_snapshot(build()->catalog())), (std::vector<std::string>{"a", "b"}));

  // A failed refresh changes nothing, and its caller does not prune.
  server_.serve("/v1/modes.json.sig", test::Reply::status_only(503));
  // A 503 on the signature path is enough to make the refresh fail.
  EXPECT_FALSE(state->refresh_catalog());
  EXPECT_EQ(ids(catalog_snapshot(state->catalog())), (std::vector<std::string>{"a", "b"}));

  serve(test::manifest_json({test::mode_json("b")}, R"(,"published":2)"));
  ASSERT_EQ(state->refresh_catalog(), true);
  // After a good refresh that lists only b, pruning removes a's cached art and keeps b's.
  state->prune_art();
  EXPECT_FALSE(std::filesystem::exists(art_file_name(state->art_cache(), art_url("a-icon.png"))->path));
  EXPECT_TRUE(std::filesystem::exists(art_file_name(state->art_cache(), art_url("b-icon.png"))->path));
  EXPECT_EQ(state->art_cache().folder(), fs::art_cache_dir(dir_.path()));
}

TEST_F(LauncherCatalogTest, AServiceRootThatDoesNotParseFailsTheStart) {
  // Joined with "v1/modes.json", this gives an address that does not parse, and the error text
  // begins with it.
  settings_.service_root = "not a root/";
  auto state = launcher::open_launcher(dir_.path(), settings_);
  ASSERT_FALSE(state);
  EXPECT_TRUE(invalid_text(state.error()).starts_with("not a root/v1/modes.json: ")) << invalid_text(state.error());
}

}  // namespace
}  // namespace tess::modes

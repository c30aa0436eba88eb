/*
 * Tests looking up a version in the manifest and resolving its version JSON against the fake
 * vendor. find_version is run against an excerpt of a real manifest; the Resolver fixture calls
 * resolve_version_json with the rig's client, data folder and the fake's endpoints. The resolving
 * tests cover saving the served bytes, reusing a saved file whose SHA-1 still matches, falling
 * back to the saved file when the manifest cannot be fetched, and which error wins when neither
 * source serves.
 */
#include <gtest/gtest.h>

#include "fs/data_dir.hpp"
#include "fs/write_atomic.hpp"
#include "install/support.hpp"
#include "install/version_file.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::install {
namespace {

using tess::test::FakeVendor;
using tess::test::LogCapture;
using tess::test::Reply;
using tess::test::TempDir;

TEST(VersionLookUp, OnlyAnExactIdMatchesAndTheFirstWins) {
  auto manifest = read_version_manifest_json(test::real_document("version_manifest_v2.excerpt.json"));
  ASSERT_TRUE(manifest) << manifest.error().to_string();
  const VersionEntry* found = find_version(*manifest, "1.21.1");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->sha1, "94f420093e771cd1e72614184736b044c747a8df");
  // Matching is exact and case-sensitive: a trailing dot, extra digits, spaces, a newline or "RC1"
  // in capitals all miss, while the lowercase "-rc1" entry is found.
  for (std::string_view miss : {"1.21.", "1.21.10", "1.21.1 ", " 1.21.1", "1.21.1-RC1", "", "1.21.1\n"}) {
    EXPECT_EQ(find_version(*manifest, miss), nullptr) << miss;
  }
  EXPECT_NE(find_version(*manifest, "1.21.1-rc1"), nullptr);

  // A duplicate entry with a different URL is appended; the pointer returned must be the first
  // one.
  manifest->versions.push_back(manifest->versions.front());
  manifest->versions.back().url = "https://example.invalid/second.json";
  EXPECT_EQ(find_version(*manifest, "1.21.1"), &manifest->versions.front());
  EXPECT_EQ(find_version(VersionManifest{}, "1.21.1"), nullptr);
}

struct Resolver : test::VendorRig {
  Result<VersionJson> resolve(std::string_view version = "1.21.1") {
    return resolve_version_json(ctx, data, vendor.endpoints(), version);
  }
  // Dereferences without a check, which holds for the plain id used throughout these tests.
  std::filesystem::path saved() const { return *fs::version_json_file(data, "1.21.1"); }
};

TEST(VersionFile, IsSavedAsServedAndNotFetchedAgain) {
  Resolver r;
  auto first = r.resolve();
  ASSERT_TRUE(first) << core_error_display(first.error());
  EXPECT_EQ(first->java_version.component, "java-runtime-delta");
  EXPECT_EQ(test::read_file(r.saved()), r.vendor.version_json());
  ASSERT_TRUE(r.resolve());
  // The second resolve reads the saved file because its SHA-1 still matches the manifest, so the
  // version JSON was requested only once.
  EXPECT_EQ(r.server.count(r.vendor.version_json_path()), 1u);

  // A saved file that no longer matches the listed SHA-1 is replaced.
  ASSERT_TRUE(fs::write_atomic(r.saved(), "{}"));
  ASSERT_TRUE(r.resolve());
  EXPECT_EQ(r.server.count(r.vendor.version_json_path()), 2u);
}

TEST(VersionFile, AnUnreachableManifestFallsBackToTheSavedFile) {
  Resolver r;
  ASSERT_TRUE(r.resolve());
  // The manifest now answers 503; the resolve still succeeds from the saved file and logs exactly
  // one warning with the version id and the HTTP error.
  r.server.serve(std::string(FakeVendor::kManifestPath), Reply::status_only(503));
  LogCapture logs;
  auto saved = r.resolve();
  ASSERT_TRUE(saved) << core_error_display(saved.error());
  EXPECT_EQ(saved->id, "1.21.1");
  auto warnings = logs.events(log::Level::Warn, "tess_core::install");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "version manifest unreachable, using the saved version JSON");
  EXPECT_EQ(*warnings[0].field("version_id"), "1.21.1");
  EXPECT_EQ(*warnings[0].field("error"), "HTTP 503 for " + r.server.url(FakeVendor::kManifestPath));

  // A cancelled fetch falls back the same way.
  r.ctx.cancel.cancel();
  EXPECT_TRUE(r.resolve());
}

TEST(VersionFile, WithoutAUsableSavedFileTheFetchErrorStands) {
  Resolver r;
  // A manifest that does not have the expected shape is reported as a Network error, not as
  // invalid data.
  r.server.serve(std::string(FakeVendor::kManifestPath), Reply::json("{\"latest\": 1}"));
  auto missing = r.resolve();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<error::Network>()) << core_error_display(missing.error());

  // A saved file lacking "type" is treated as corrupt: one warning with its path and parse error
  // is logged, and the manifest's Network error is returned.
  ASSERT_TRUE(fs::write_atomic(r.saved(), R"({"id": "1.21.1"})"));
  LogCapture logs;
  auto corrupt = r.resolve();
  ASSERT_FALSE(corrupt);
  EXPECT_TRUE(corrupt.error().is<error::Network>());
  auto warnings = logs.events(log::Level::Warn, "tess_core::install");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "saved JSON is corrupt, ignoring it");
  EXPECT_EQ(*warnings[0].field("path"), r.saved().string());
  EXPECT_EQ(*warnings[0].field("error"), "missing field `type` at line 1 column 16");
}

TEST(VersionFile, AReachableManifestIsTrustedOverTheSavedFile) {
  Resolver r;
  ASSERT_TRUE(r.resolve());
  // The manifest was reached and does not list this id, so the error is unknown_version even
  // though a saved 1.21.1 file exists.
  auto unknown = r.resolve("1.21.1-rc2");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(core_error_display(unknown.error()), "unknown Minecraft version: 1.21.1-rc2");
  EXPECT_STREQ(error_code(unknown.error()), "unknown_version");

  // The listed file cannot be had: its error, although a saved file exists.
  r.vendor.replace_version_json(r.vendor.version_json() + " ");
  r.server.serve(r.vendor.version_json_path(), Reply::status_only(404));
  auto gone = r.resolve();
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is<error::HttpStatus>());
}

TEST(VersionFile, ADownloadedFileThatDoesNotReadIsInvalidData) {
  Resolver r;
  // The served document parses as JSON but lacks "arguments", which gives invalid data with the
  // parser's position.
  r.vendor.replace_version_json(R"({"id": "1.21.1", "type": "release", "mainClass": "M"})");
  auto bad = r.resolve();
  ASSERT_FALSE(bad);
  EXPECT_EQ(core_error_display(bad.error()), "invalid data: missing field `arguments` at line 1 column 53");
}

TEST(VersionFile, AVersionThatIsNotAPlainNameIsRefusedWithoutARequest) {
  Resolver r;
  // Names with a separator, a parent reference or nothing at all are refused before any request;
  // total_count stays zero.
  for (std::string_view v : {"../1.21.1", "a/b", "..", ""}) {
    auto refused = r.resolve(v);
    ASSERT_FALSE(refused) << v;
    EXPECT_TRUE(refused.error().is<error::InvalidData>());
  }
  EXPECT_EQ(r.server.total_count(), 0u);
}

TEST(VersionFile, SavedFilesThatCannotBeReadAreAbsentWithoutAWarning) {
  TempDir dir;
  LogCapture logs;
  // A missing file and a folder both read as absent, and neither logs anything.
  EXPECT_FALSE(load_saved_version_json(dir / "missing.json"));
  EXPECT_FALSE(load_saved_version_json(dir.path()));  // a folder
  EXPECT_TRUE(logs.events().empty());
  ASSERT_TRUE(fs::write_atomic(dir / "v.json", test::real_document("1.21.1.json")));
  auto real = load_saved_version_json(dir / "v.json");
  ASSERT_TRUE(real);
  EXPECT_EQ(real->asset_index.id, "17");
}

}  // namespace
}  // namespace tess::install

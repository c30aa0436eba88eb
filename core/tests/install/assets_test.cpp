#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "fs/write_atomic.hpp"
#include "install/assets.hpp"
#include "install/layout.hpp"
#include "install/support.hpp"
#include "support/other_writer.hpp"
#include "support/page_cache.hpp"
#include "support/temp_dir.hpp"

namespace tess::install {
namespace {

using tess::test::TempDir;
using tess::test::VendorFixture;
using test::ProgressLog;

struct Assets : test::VendorRig {
  explicit Assets(std::size_t count = 10) : VendorRig(fixture(count)) {}
  static VendorFixture fixture(std::size_t count) {
    VendorFixture f = VendorFixture::small();
    f.asset_count = count;
    return f;
  }

  VersionJson version() const {
    auto v = read_version_json(vendor.version_json());
    EXPECT_TRUE(v) << v.error().to_string();
    return *v;
  }
  Status ensure(ProgressLog& log) { return ensure_assets(ctx, data, vendor.endpoints(), version(), log.sink()); }
  Status ensure() {
    ProgressLog log;
    return ensure(log);
  }
  std::filesystem::path marker() const { return data / "shared/assets/indexes/17.complete"; }
  std::size_t object_requests() const {
    std::size_t n = 0;
    for (const auto& r : server.all_requests()) n += r.path.size() == 44 ? 1 : 0;  // "/xx/<40 hex>"
    return n;
  }
};

TEST(Assets, TheMarkerVouchesOnlyForItsIndexInTheSameLetterCase) {
  Assets a;
  ASSERT_TRUE(a.ensure());
  const std::string sha1 = a.version().asset_index.sha1;
  EXPECT_EQ(test::read_file(a.marker()), sha1);
  const std::size_t fetched = a.object_requests();
  EXPECT_EQ(fetched, 10u);

  struct Case {
    std::string marker;
    bool skips;
  };
  std::string upper = sha1;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {{sha1 + "\n", true}, {" \t" + sha1 + "\r\n", true}, {upper, false}, {"", false},
                        {sha1.substr(1), false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(fs::write_atomic(a.marker(), c.marker));
    // Damage one object: only a run that does not trust the marker notices.
    std::ofstream(a.data / "shared/assets/objects" / a.vendor.asset_object_path(1).substr(1)) << "damaged";
    ProgressLog log;
    ASSERT_TRUE(a.ensure(log));
    const auto files = log.json();
    if (c.skips) {
      EXPECT_TRUE(files.empty()) << c.marker;
    } else {
      EXPECT_EQ(files.size(), 11u) << c.marker;
      EXPECT_EQ(test::read_file(a.marker()), sha1);
    }
    a.vendor.restore(a.vendor.asset_object_path(1));
  }
}

// A run killed between the marker's temporary file and its rename leaves that file behind; the next run
// that writes in the folder takes it away, even when it downloads nothing there.
TEST(Assets, TheMarkersTemporaryFileThatAKilledRunLeftGoes) {
  Assets a;
  ASSERT_TRUE(a.ensure());
  const auto indexes = a.marker().parent_path();
  const auto left = tess::test::leftover_of_killed_writer(indexes / "17.complete");
  std::filesystem::remove(a.marker());
  ASSERT_TRUE(a.ensure());
  EXPECT_TRUE(std::filesystem::exists(a.marker()));
  EXPECT_FALSE(std::filesystem::exists(left));
}

// Later runs trust the marker and never look at the objects again, so they reach the disk before it does.
TEST(Assets, TheObjectsReachTheDiskBeforeTheMarkerVouchesForThem) {
  Assets a;
  std::filesystem::create_directories(a.data);
  if (!tess::test::flushes_are_visible(a.data)) GTEST_SKIP() << "this kernel or file system does not show flushes";
  ASSERT_TRUE(a.ensure());
  ASSERT_TRUE(std::filesystem::exists(a.marker()));
  for (std::size_t i = 0; i < 10; ++i) {
    const auto object = a.data / "shared/assets/objects" / a.vendor.asset_object_path(i).substr(1);
    EXPECT_EQ(tess::test::unwritten_pages(object), 0u) << object;
  }
}

TEST(Assets, AnIndexWithoutObjectsStillCountsOnceAndWritesTheMarker) {
  Assets a;
  a.vendor.replace_asset_index_json(R"({"objects": {}})");
  ProgressLog log;
  ASSERT_TRUE(a.ensure(log));
  EXPECT_EQ(log.json(), std::vector<std::string>{
                            R"({"kind":"files","done_files":0,"total_files":0,"done_bytes":0,"total_bytes":0})"});
  EXPECT_TRUE(std::filesystem::exists(a.marker()));
}

TEST(Assets, ObjectNamesThatAreNotHashesStopTheStageBeforeAnyDownload) {
  const std::string good = "b62ca8ec10d07e6bf5ac8dae0c8c1d2e6a1e3356";
  for (std::string hash : {good.substr(1), "g" + good.substr(1), std::string("../../../../../../etc/passwd"),
                           "../" + good.substr(3), std::string()}) {
    Assets a;
    a.vendor.replace_asset_index_json(fmt::format(
        R"({{"objects": {{"a": {{"hash": "{}", "size": 1}}, "b": {{"hash": "{}", "size": 1}}}}}})", good, hash));
    Status s = a.ensure();
    ASSERT_FALSE(s) << hash;
    EXPECT_EQ(core_error_display(s.error()),
              "invalid data: asset index names an object with a hash that is not a SHA-1: " + hash);
    EXPECT_EQ(a.object_requests(), 0u);
    EXPECT_FALSE(std::filesystem::exists(a.marker()));
  }
}

TEST(Assets, AnIndexIdThatIsNotAPlainNameIsRefused) {
  for (std::string_view id : {"../17", "a/b", "..", ""}) {
    Assets a;
    VersionJson v = a.version();
    v.asset_index.id = std::string(id);
    ProgressLog log;
    Status s = ensure_assets(a.ctx, a.data, a.vendor.endpoints(), v, log.sink());
    ASSERT_FALSE(s) << id;
    EXPECT_TRUE(s.error().is<error::InvalidData>());
    EXPECT_EQ(a.server.total_count(), 0u);
  }
}

TEST(Assets, AnIndexThatDoesNotReadIsInvalidData) {
  Assets a;
  a.vendor.replace_asset_index_json(R"({"objects": {"a": {"hash": "x"}}})");
  Status s = a.ensure();
  ASSERT_FALSE(s);
  EXPECT_EQ(core_error_display(s.error()), "invalid data: missing field `size` at line 1 column 31");
}

TEST(Assets, ForgettingMarkersLeavesIndexesAndObjects) {
  TempDir dir;
  EXPECT_TRUE(forget_asset_markers(dir.path()));  // no folder at all
  const std::filesystem::path indexes = asset_indexes_dir(dir.path());
  for (std::string_view name : {"17.json", "17.complete", "16.complete", "16.COMPLETE", ".complete"}) {
    ASSERT_TRUE(fs::write_atomic(indexes / name, "x"));
  }
  ASSERT_TRUE(forget_asset_markers(dir.path()));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(indexes)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".complete", "16.COMPLETE", "17.json"}));
}

}  // namespace
}  // namespace tess::install

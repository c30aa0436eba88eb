/*
 * Runs install_game_files end to end against the fake vendor on loopback, installing into an empty
 * temporary data folder. Installer joins the shared rig (server, vendor fake, data folder, client)
 * to an InstallEnv built for the host platform and the fake's endpoints. expect_complete is the
 * common check: every file the fake expects must be a regular file with its SHA-1, every expected
 * link must point at its target, and no ".part" file may remain. The tests cover a cold install
 * and its progress order, a second run that fetches nothing, repair of damaged files, a 404 on one
 * asset, refused version names and cancellation mid-download.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "error/core_error.hpp"
#include "fs/data_dir.hpp"
#include "install/game_files.hpp"
#include "install/support.hpp"
#include "net/hash.hpp"

namespace tess::install {
namespace {

using tess::test::FakeVendor;
using tess::test::Reply;
using tess::test::VendorFixture;
using test::ProgressLog;

struct Installer : test::VendorRig {
  // Uses the base's data folder and the fake's endpoints; base members are constructed before this
  // one, so both are ready when it is initialised.
  InstallEnv env{data, platform::host_platform(), vendor.endpoints()};

  using VendorRig::VendorRig;

  // Installs the fixture's version and reports into the caller's log, so the test can read back
  // stages and file records afterwards.
  Result<PreparedVersion> install(ProgressLog& log) {
    return install_game_files(ctx, env, vendor.fixture().version, log.sink());
  }
  // For tests that only need the result; the records go to a log that is dropped on return.
  Result<PreparedVersion> install() {
    ProgressLog log;
    return install(log);
  }
};

// Truncates the file and writes the given bytes in place, so an installed file keeps its path but
// its hash no longer matches.
void overwrite(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void expect_complete(const Installer& in) {
  for (const FakeVendor::ExpectedFile& f : in.vendor.expected_files()) {
    const std::filesystem::path file = in.data / f.relative;
    // A missing or unreadable file gives an empty digest, which fails the assert and names the
    // relative path.
    auto digest = net::hash_file(file);
    ASSERT_TRUE(digest) << f.relative;
    EXPECT_EQ(*digest, f.sha1) << f.relative;
    struct stat st {};
    // lstat rather than stat, so a symlink left where a file belongs is seen as a link and fails
    // the S_ISREG check.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << f.relative;
    if (f.executable) {
      // Only the permission bits are compared, and they must be exactly 0755; for example 0775 or
      // 0744 fails.
      EXPECT_EQ(st.st_mode & 0777, 0755u) << f.relative;
    }
  }
  for (const FakeVendor::ExpectedLink& l : in.vendor.expected_links()) {
    const std::filesystem::path link = in.data / l.relative;
    // symlink_status looks at the link itself, while the later is_regular_file follows it, so a
    // link whose target is missing is reported as dangling.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link))) << l.relative;
    EXPECT_EQ(std::filesystem::read_symlink(link), l.target);
    EXPECT_TRUE(std::filesystem::is_regular_file(link)) << "dangling: " << l.relative;
  }
  // An empty list means every temporary download was either renamed into place or removed.
  EXPECT_TRUE(test::leftover_parts(in.data).empty());
}

TEST(GameFiles, ColdInstallPlacesEveryFileWithItsHashAndReportsInOrder) {
  Installer in;
  ProgressLog log;
  auto files = in.install(log);
  ASSERT_TRUE(files) << core_error_display(files.error());
  expect_complete(in);

  const std::filesystem::path shared = in.data / "shared";
  EXPECT_EQ(files->client_jar, shared / "versions" / "1.21.1" / "1.21.1.jar");
  EXPECT_EQ(files->java, shared / "java" / "java-runtime-delta" / "bin" / "java");
  EXPECT_EQ(files->logging_config, shared / "versions" / "log-configs" / "client-1.12.xml");
  const std::filesystem::path libs = shared / "libraries";
  // The whole list is compared, so both which jars are on the classpath and their order are
  // checked.
  EXPECT_EQ(files->classpath, (std::vector<std::filesystem::path>{
                                  libs / "com/example/core/1.0/core-1.0.jar",
                                  libs / "com/example/util/2.3/util-2.3.jar",
                                  libs / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
                                  libs / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar",
                                  libs / "com/example/everywhere-but-osx/1.0/everywhere-but-osx-1.0.jar",
                              }));
  EXPECT_EQ(files->version.id, "1.21.1");

  // Only these five stages are reported by install_game_files; stages such as Loader or Mods never
  // appear here.
  EXPECT_EQ(log.stages(), (std::vector<InstallStage>{InstallStage::ResolvingVersion, InstallStage::Java,
                                                     InstallStage::Client, InstallStage::Libraries,
                                                     InstallStage::Assets}));
  // Each batch counts from zero to its total, one record per file.
  const std::size_t runtime_files = 6;
  const std::size_t assets = in.vendor.fixture().asset_count;
  // Each batch yields count + 1 records: for the client batch of one file that is two records,
  // done_files 0 then 1, both with total_files 1.
  const std::pair<InstallStage, std::size_t> batches[] = {{InstallStage::Java, runtime_files},
                                                          {InstallStage::Client, 1},
                                                          {InstallStage::Libraries, 6},
                                                          {InstallStage::Assets, assets}};
  for (const auto& [stage, count] : batches) {
    auto records = log.files_after(stage);
    // The stage is printed as its integer value to tell which batch failed.
    ASSERT_EQ(records.size(), count + 1) << static_cast<int>(stage);
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].done_files, i);
      EXPECT_EQ(records[i].total_files, count);
    }
    // The last record of a batch must have every byte done.
    EXPECT_EQ(records.back().done_bytes, records.back().total_bytes);
  }
  // The client batch's byte total comes from the fixture's client size.
  EXPECT_EQ(log.files_after(InstallStage::Client).back().total_bytes, in.vendor.fixture().client_size);

  // The platform's natives only, and every object once although two names share one.
  EXPECT_EQ(in.server.count(in.vendor.library_path(3)), 1u);
  EXPECT_EQ(in.server.count(in.vendor.library_path(4)), 0u);
  EXPECT_EQ(in.server.count(in.vendor.library_path(5)), 0u);
  EXPECT_EQ(in.server.count(in.vendor.asset_object_path(0)), 1u);
}

TEST(GameFiles, SecondRunDownloadsNothingAndSkipsTheMarkedBatches) {
  Installer in;
  ASSERT_TRUE(in.install());
  // Counts file downloads only: below it stays unchanged while the manifest and runtime index are
  // fetched a second time.
  const std::size_t first = in.vendor.file_requests();

  ProgressLog log;
  auto again = in.install(log);
  ASSERT_TRUE(again) << core_error_display(again.error());
  EXPECT_EQ(in.vendor.file_requests(), first);
  // The manifest and the runtime index are fetched on every run, so two runs give two requests
  // each.
  EXPECT_EQ(in.server.count(FakeVendor::kManifestPath), 2u);
  EXPECT_EQ(in.server.count(FakeVendor::kRuntimeIndexPath), 2u);
  // A marked batch reports no file records at all, not even the zero record.
  EXPECT_TRUE(log.files_after(InstallStage::Java).empty());
  EXPECT_TRUE(log.files_after(InstallStage::Assets).empty());
  // Jars carry no marker: they are checked and counted as kept.
  EXPECT_EQ(log.files_after(InstallStage::Libraries).size(), 7u);
  expect_complete(in);
}

TEST(GameFiles, RepairRefetchesWhatWasDamagedAndVerifiesEverything) {
  Installer in;
  ASSERT_TRUE(in.install());
  const auto& expected = in.vendor.expected_files();
  // Returns the absolute path of the first expected file whose relative path contains the
  // fragment; with no match it records a test failure and returns an empty path.
  auto find = [&](std::string_view part) {
    for (const auto& f : expected) {
      if (f.relative.native().find(part) != std::string::npos) return in.data / f.relative;
    }
    ADD_FAILURE() << part;
    return std::filesystem::path();
  };
  overwrite(find("lwjgl-3.3.3-natives-linux.jar"), "not a jar");
  overwrite(find("libjvm.so"), "damaged");
  const std::string object = in.vendor.asset_object_path(7);
  // The object path carries a leading slash; substr(1) drops it, because joining an absolute path
  // with / would replace the objects folder instead of appending to it.
  overwrite(in.data / "shared" / "assets" / "objects" / object.substr(1), "damaged");

  // Without a repair the markers vouch for the runtime and the assets; the library is checked anyway.
  ASSERT_TRUE(in.install());
  // Two requests: the cold install and the re-fetch of the damaged jar, while the damaged asset
  // object stays at one because the marker skips its batch.
  EXPECT_EQ(in.server.count(in.vendor.library_path(3)), 2u);
  EXPECT_EQ(in.server.count(object), 1u);

  // With the markers gone, the next run verifies every runtime file and asset object instead of
  // trusting the batch.
  ASSERT_TRUE(forget_install_markers(in.data));
  ProgressLog log;
  auto repaired = in.install(log);
  ASSERT_TRUE(repaired) << core_error_display(repaired.error());
  expect_complete(in);
  // The damaged object is fetched a second time, the library is not fetched again since the
  // previous run already restored it, and an undamaged object such as number 8 stays at its single
  // cold-install request.
  EXPECT_EQ(in.server.count(object), 2u);
  EXPECT_EQ(in.server.count(in.vendor.library_path(3)), 2u);
  EXPECT_EQ(in.server.count(in.vendor.asset_object_path(8)), 1u);
  // Every runtime file and asset object is counted again, fetched or kept.
  EXPECT_EQ(log.files_after(InstallStage::Java).size(), 7u);
  EXPECT_EQ(log.files_after(InstallStage::Assets).size(), in.vendor.fixture().asset_count + 1);
}

TEST(GameFiles, AMissingAssetFailsTheBatchAndLeavesNoTemporaryFile) {
  Installer in;
  const std::string missing = in.vendor.asset_object_path(42);
  // From now on the fake answers this object's path with a bare 404.
  in.vendor.fail_with(missing, Reply::status_only(404));
  ProgressLog log;
  auto files = in.install(log);
  ASSERT_FALSE(files);
  // The error must hold an HttpStatus carrying the status code and the full URL that failed.
  const auto* status = files.error().get_if<error::HttpStatus>();
  ASSERT_NE(status, nullptr) << core_error_display(files.error());
  EXPECT_EQ(status->status, 404);
  EXPECT_EQ(status->url, in.server.url(missing));
  EXPECT_STREQ(error_code(files.error()), "not_found");
  EXPECT_EQ(in.server.count(missing), 1u);  // a 404 is not tried again
  EXPECT_TRUE(test::leftover_parts(in.data).empty());
  // The assets marker, named after the asset index id, must not exist, so a later run does not
  // skip the batch.
  EXPECT_FALSE(std::filesystem::exists(in.data / "shared" / "assets" / "indexes" / "17.complete"));
  EXPECT_FALSE(std::filesystem::exists(in.data / "shared" / "assets" / "objects" / missing.substr(1)));

  // Once the object is back, the next run completes, fetching only what the first one did not finish.
  in.vendor.restore(missing);
  const std::size_t before = in.server.total_count();
  ASSERT_TRUE(in.install());
  expect_complete(in);
  // Objects saved before the failure are kept, so the rerun makes fewer requests than there are
  // assets.
  EXPECT_LT(in.server.total_count() - before, in.vendor.fixture().asset_count);
}

TEST(GameFiles, AnUnknownVersionOrAnUnsafeNameFailsBeforeAnyFile) {
  Installer in;
  ProgressLog log;
  auto unknown = install_game_files(in.ctx, in.env, "1.21", log.sink());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(core_error_display(unknown.error()), "unknown Minecraft version: 1.21");
  auto unsafe = install_game_files(in.ctx, in.env, "../1.21.1", log.sink());
  ASSERT_FALSE(unsafe);
  EXPECT_TRUE(unsafe.error().is<error::InvalidData>());
  // No file was requested by either call: both fail while the version is still being resolved.
  EXPECT_EQ(in.vendor.file_requests(), 0u);
}

TEST(GameFiles, CancellingStopsAtTheNextDownloadAndALaterRunCompletes) {
  Installer in(VendorFixture::synthetic(200, 4096, 4, 4096));
  const std::string slow = in.vendor.asset_object_path(3);
  // The reply head for this object is held back for 30 seconds, so its download is still pending
  // when the cancel fires.
  in.vendor.fail_with(slow, Reply::ok("late").delay_head(std::chrono::seconds(30)));
  std::jthread canceller([&] {
    // Waits until the slow object has been requested once before cancelling, so cancellation hits
    // a download that is in flight.
    in.server.wait_for_count(slow, 1);
    in.ctx.cancel.cancel();
  });
  auto cancelled = in.install();
  // Joined before the asserts so the cancel has certainly been issued.
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is<error::Cancelled>()) << core_error_display(cancelled.error());
  EXPECT_TRUE(test::leftover_parts(in.data).empty());
  // Lets go of the replies the fake server is still holding back.
  in.server.release_all();

  in.vendor.restore(slow);
  // A fresh client replaces the one whose cancel was triggered, so the rerun is not cancelled at
  // once.
  in.ctx = test::direct_client();
  ASSERT_TRUE(in.install());
  expect_complete(in);
}

}  // namespace
}  // namespace tess::install

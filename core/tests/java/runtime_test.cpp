/*
 * Exercises the Java runtime installer against a fake vendor HTTP server: first the lexical and
 * on-disk path checks stays_inside and runtime_path_inside, then ensure_java_runtime through the
 * Runtime rig. The rig builds on VendorRig and adds the host platform, the fixture's component and
 * the install and marker paths. Each test installs a runtime, then changes the marker file, the
 * server's replies, the platform or the manifest entries, and checks the result, the files on disk
 * and how many requests reached the server. The .version marker is the state shared between calls:
 * when it names the current build, a later call only fetches the index, so tests check that it is
 * written after the files reach the disk and is left unchanged when an install fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <future>
#include <latch>

#include "fs/data_dir.hpp"
#include "fs/write_atomic.hpp"
#include "install/support.hpp"
#include "java/runtime.hpp"
#include "net/download.hpp"
#include "support/log_capture.hpp"
#include "support/page_cache.hpp"
#include "support/temp_dir.hpp"

namespace tess::java {
namespace {

using install::test::ProgressLog;
using tess::test::FakeHttpServer;
using tess::test::FakeVendor;
using tess::test::FixtureRuntimeEntry;
using tess::test::LogCapture;
using tess::test::Reply;
using tess::test::TempDir;
using tess::test::VendorFixture;
using Kind = FixtureRuntimeEntry::Kind;

// The base adds its own depth before the relative path is walked. For example, "bin" gives one
// level, so "../lib/x" steps back to the top and stays inside, while "lib" plus "../../y" goes one
// level above it. An absolute relative path is outside whatever the base is.
TEST(StaysInside, CountsLevelsFromWhereTheBaseStarts) {
  struct Case {
    std::string_view base, relative;
    bool inside;
  };
  // Worked case: base "a/b" gives two levels, so "../../c" ends at the runtime's top and is
  // inside; a third ".." leaves it.
  const Case cases[] = {
      {"", "a/../b", true},   {"", "../x", false},        {"", "a/../../x", false}, {"", "/x", false},
      {"", "./a/./b", true},  {"", "a/b/../..", true},    {"bin", "../lib/x", true}, {"lib", "../../y", false},
      {"a/b", "../../c", true}, {"a/b", "../../../c", false}, {"..", "..", true},      {"a", "", true},
  };
  // Base and relative are streamed into the failure message so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(stays_inside(c.base, c.relative), c.inside) << c.base << " + " << c.relative;
}

// runtime_path_inside joins and normalizes ("a/../b" becomes runtime/b), and it refuses the empty
// path along with escaping and absolute ones. Its error message ends with the path exactly as
// given.
TEST(RuntimePath, RefusesEmptyAndEscapingPaths) {
  TempDir dir;
  const std::filesystem::path runtime = dir / "runtime";
  EXPECT_EQ(*runtime_path_inside(runtime, "bin/java"), runtime / "bin/java");
  EXPECT_EQ(*runtime_path_inside(runtime, "a/../b"), runtime / "b");
  for (std::string_view bad : {"", "../x", "a/../../x", "/x"}) {
    auto r = runtime_path_inside(runtime, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(core_error_display(r.error()),
              fmt::format("invalid data: runtime manifest names a path outside the runtime: {}", bad));
  }
  // Through a link already on disk.
  std::filesystem::create_directories(runtime);
  // The link points at the temp dir that holds the runtime, so "out/x" is lexically inside but
  // really outside. The check must therefore follow links that already exist on disk.
  std::filesystem::create_symlink(dir.path(), runtime / "out");
  auto through = runtime_path_inside(runtime, "out/x");
  ASSERT_FALSE(through);
  // Only the error kind is checked for the link case, not its text.
  EXPECT_TRUE(through.error().is<error::InvalidData>());
}

// The rig supplies ctx, data, vendor and server from VendorRig. Its platform starts as the host's,
// and tests overwrite it to probe other keys.
struct Runtime : install::test::VendorRig {
  platform::Platform platform = platform::host_platform();

  using VendorRig::VendorRig;

  // Passes the fixture's component name and the log's sink. On success the result is the path of
  // the java executable.
  Result<std::filesystem::path> ensure(ProgressLog& log) {
    return ensure_java_runtime(ctx, data, platform, vendor.endpoints(), vendor.fixture().java_component, log.sink());
  }
  // Same call, with the progress events discarded.
  Result<std::filesystem::path> ensure() {
    ProgressLog log;
    return ensure(log);
  }
  // Install folder for component "java-runtime-delta" under the data dir. Later tests pass that
  // name literally, so the fixture component must match it.
  std::filesystem::path folder() const { return data / "shared/java/java-runtime-delta"; }
  // The marker's text is the build string of the installed runtime.
  std::filesystem::path marker() const { return folder() / ".version"; }
};

using install::test::read_file;

TEST(JavaRuntime, InstallsFilesModesAndLinksThenTrustsTheMarker) {
  Runtime r;
  ProgressLog log;
  auto java = r.ensure(log);
  ASSERT_TRUE(java) << core_error_display(java.error());
  EXPECT_EQ(*java, r.folder() / "bin/java");
  // The marker holds the fixture's build string.
  EXPECT_EQ(read_file(r.marker()), "21.0.3");
  // The downloaded manifest is kept under manifests/, named after the component.
  EXPECT_TRUE(std::filesystem::exists(r.data / "shared/java/manifests/java-runtime-delta.json"));
  struct stat st {};
  ASSERT_EQ(::stat(java->c_str(), &st), 0);
  // The executable gets mode 0755; the LICENSE file below gets no execute bits at all.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((r.folder() / "legal/LICENSE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  // Link targets are stored verbatim as relative text, not resolved.
  EXPECT_EQ(std::filesystem::read_symlink(r.folder() / "lib/server/libjsig.so"), "../libjsig.so");
  EXPECT_EQ(log.json().size(), 7u);  // six files, counted from zero

  // A marker with a line end still names the build: one index request, nothing else.
  ASSERT_TRUE(fs::write_atomic(r.marker(), "21.0.3\n"));
  // Request counts are taken before and after, so only the second call's traffic is measured.
  const std::size_t before = r.server.total_count();
  ProgressLog quiet;
  ASSERT_TRUE(r.ensure(quiet));
  // Exactly one request, the index, shows the marker was trusted and no file was fetched again.
  EXPECT_EQ(r.server.total_count(), before + 1);
  // Nothing was downloaded, so no progress events were emitted.
  EXPECT_TRUE(quiet.json().empty());
}

// Later runs trust the marker and never look at the runtime's files again, so they reach the disk first.
TEST(JavaRuntime, TheFilesReachTheDiskBeforeTheMarkerVouchesForThem) {
  Runtime r;
  std::filesystem::create_directories(r.data);
  // Without visible flushes the check below could not tell flushed pages from unflushed ones.
  if (!tess::test::flushes_are_visible(r.data)) GTEST_SKIP() << "this kernel or file system does not show flushes";
  ASSERT_TRUE(r.ensure());
  ASSERT_TRUE(std::filesystem::exists(r.marker()));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(r.folder())) {
    // is_regular_file follows links, so the is_symlink test is what keeps links to files out of
    // the count.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    ++files;
    // Zero unwritten pages means the file's data was flushed before the marker existed.
    EXPECT_EQ(tess::test::unwritten_pages(entry.path()), 0u) << entry.path();
  }
  // At least the six fixture files must have been checked, so an empty walk cannot pass.
  EXPECT_GE(files, 6u);
}

TEST(JavaRuntime, ANewBuildUpdatesInPlaceAndAFailureKeepsTheOldMarker) {
  Runtime r;
  ASSERT_TRUE(r.ensure());

  // A second fixture with a newer build and a different seed, served by its own server and vendor.
  VendorFixture next = VendorFixture::small();
  next.java_build = "21.0.4";
  next.seed = 2;
  FakeHttpServer server;
  FakeVendor vendor(server, next);
  // Its own client, closed before its server goes (the server would wait for open connections).
  const net::NetContext ctx = install::test::direct_client();
  std::string failing;
  for (const auto& f : vendor.expected_files()) {
    // The object URL is built from the file's sha1 and its name, the same form the installer
    // requests.
    if (f.relative.filename() == "libjvm.so") failing = "/v1/objects/" + f.sha1 + "/libjvm.so";
  }
  ASSERT_FALSE(failing.empty());
  // Only libjvm.so fails with 500, so the update stops partway through the files.
  vendor.fail_with(failing, Reply::status_only(500));
  ProgressLog log;
  auto failed = ensure_java_runtime(ctx, r.data, r.platform, vendor.endpoints(), "java-runtime-delta", log.sink());
  ASSERT_FALSE(failed);
  // The failing object was tried kDownloadAttempts times before the install gave up.
  EXPECT_EQ(server.count(failing), static_cast<std::size_t>(net::kDownloadAttempts));
  // The failed update leaves the old build's marker in place.
  EXPECT_EQ(read_file(r.marker()), "21.0.3");

  // With the object served again, the same folder is updated and the marker moves to the new
  // build.
  vendor.restore(failing);
  ASSERT_TRUE(ensure_java_runtime(ctx, r.data, r.platform, vendor.endpoints(), "java-runtime-delta", log.sink()));
  EXPECT_EQ(read_file(r.marker()), "21.0.4");
}

TEST(JavaRuntime, UnavailableForThePlatformOrComponent) {
  Runtime r;
  ASSERT_TRUE(r.ensure());
  const std::string message = "java runtime 'java-runtime-delta' is not available for this platform";

  // No runtime key for the platform: nothing is even asked.
  r.platform.java_platform_key.clear();
  const std::size_t before = r.server.total_count();
  auto no_key = r.ensure();
  ASSERT_FALSE(no_key);
  EXPECT_EQ(core_error_display(no_key.error()), message);
  EXPECT_STREQ(error_code(no_key.error()), "java");
  EXPECT_EQ(r.server.total_count(), before);

  // The index lists no build for the platform, although a runtime is installed.
  r.platform = platform::Platform{"linux", "arm64", "linux-arm64", "bin/java", ':'};
  auto no_entry = r.ensure();
  ASSERT_FALSE(no_entry);
  EXPECT_EQ(core_error_display(no_entry.error()), message);

  // The Windows value reads the "windows-x64" builds and names its own executable.
  r.platform = install::test::windows_platform();
  auto windows = r.ensure();
  ASSERT_TRUE(windows) << core_error_display(windows.error());
  EXPECT_EQ(*windows, r.folder() / "bin/java.exe");

  ProgressLog log;
  // A component the index does not list fails as JavaUnavailable.
  auto unknown = ensure_java_runtime(r.ctx, r.data, platform::host_platform(), r.vendor.endpoints(), "jre-legacy",
                                     log.sink());
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().is<error::JavaUnavailable>());
}

TEST(JavaRuntime, AnUnreachableIndexFallsBackToAnInstalledRuntime) {
  Runtime r;
  ASSERT_TRUE(r.ensure());
  // The index now answers 502 for every later call.
  r.server.serve(std::string(FakeVendor::kRuntimeIndexPath), Reply::status_only(502));

  // Even an empty marker is enough for the fallback: the runtime folder is used as installed.
  ASSERT_TRUE(fs::write_atomic(r.marker(), ""));
  LogCapture logs;
  auto installed = r.ensure();
  ASSERT_TRUE(installed) << core_error_display(installed.error());
  // Exactly one warning, under the tess_core::java target, carries the component as a field.
  auto warnings = logs.events(log::Level::Warn, "tess_core::java");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "JRE index unreachable, using the installed runtime");
  EXPECT_EQ(*warnings[0].field("component"), "java-runtime-delta");
  // The play task's own check refuses an empty marker.
  EXPECT_FALSE(fs::installed_java_executable(r.data, "java-runtime-delta", r.platform));

  // Without a marker there is nothing to fall back to, and the index's HTTP status becomes the
  // error.
  std::filesystem::remove(r.marker());
  auto gone = r.ensure();
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is<error::HttpStatus>());
}

// Small fixture plus one extra manifest entry appended after the fixture's own entries.
VendorFixture with_entry(FixtureRuntimeEntry entry) {
  VendorFixture f = VendorFixture::small();
  f.runtime.push_back(std::move(entry));
  return f;
}

TEST(JavaRuntime, ManifestPathsLeavingTheRuntimeStopBeforeAnyDownload) {
  // Each bad path is tried both as a file entry and as a directory entry.
  for (std::string_view bad : {"", "../x", "a/../../x", "/x"}) {
    for (Kind kind : {Kind::File, Kind::Directory}) {
      Runtime r(with_entry({std::string(bad), kind, false, "", "evil", 0}));
      auto refused = r.ensure();
      ASSERT_FALSE(refused) << bad;
      EXPECT_EQ(core_error_display(refused.error()),
                fmt::format("invalid data: runtime manifest names a path outside the runtime: {}", bad));
      // The object that the bad entry names is never requested.
      EXPECT_EQ(r.server.count("/v1/objects/" + tess::test::sha1_hex("evil") + "/x"), 0u);
      // At most one file request is made, the manifest, so validation happens before any download.
      EXPECT_LE(r.vendor.file_requests(), 1u);  // the manifest only
      EXPECT_FALSE(std::filesystem::exists(r.marker()));
    }
  }
}

// Every link left in the runtime resolves inside it.
void expect_links_inside(const Runtime& r) {
  const auto root = std::filesystem::weakly_canonical(r.folder());
  for (const auto& e : std::filesystem::recursive_directory_iterator(r.folder())) {
    if (!e.is_symlink()) continue;
    const auto resolved = std::filesystem::weakly_canonical(e.path());
    EXPECT_EQ(resolved.native().rfind(root.native(), 0), 0u) << e.path() << " -> " << resolved;
  }
}

TEST(JavaRuntime, LinksStayInsideTheRuntime) {
  {
    // A link to a sibling file inside the runtime is kept; is_regular_file follows it to the real
    // file.
    Runtime r(with_entry({"bin/javaw", Kind::Link, false, "../lib/libjsig.so", "", 0}));
    ASSERT_TRUE(r.ensure());
    EXPECT_TRUE(std::filesystem::is_regular_file(r.folder() / "bin/javaw"));
  }
  {
    // "../../y" from lib/ lands one level above the runtime, so the link is refused after only the
    // manifest request.
    Runtime r(with_entry({"lib/x", Kind::Link, false, "../../y", "", 0}));
    auto refused = r.ensure();
    ASSERT_FALSE(refused);
    EXPECT_EQ(core_error_display(refused.error()),
              "invalid data: runtime manifest links lib/x outside the runtime: ../../y");
    EXPECT_EQ(r.vendor.file_requests(), 1u);
  }
  // Absolute and deep targets are refused. symlink_status shows that not even a dangling link is
  // left behind.
  for (std::string_view target : {"/etc/passwd", "../../../etc"}) {
    Runtime r(with_entry({"bin/abs", Kind::Link, false, std::string(target), "", 0}));
    ASSERT_FALSE(r.ensure()) << target;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(r.folder() / "bin/abs")));
  }
  // Each link looks inside on its own, but one carries the other out: "up" is the runtime itself, so
  // "up/d/x" sits one level higher than its path says.
  VendorFixture f = VendorFixture::small();
  // "up" resolves to the runtime folder itself.
  f.runtime.push_back({"up", Kind::Link, false, ".", "", 0});
  f.runtime.push_back({"d", Kind::Directory, false, "", "", 0});
  // Through "up", this link really sits in runtime/d, so "../../y" leaves the runtime even though
  // lexically it stays inside.
  f.runtime.push_back({"up/d/x", Kind::Link, false, "../../y", "", 0});
  Runtime r(std::move(f));
  auto refused = r.ensure();
  ASSERT_FALSE(refused);
  EXPECT_FALSE(std::filesystem::exists(r.marker()));
  // Besides failing, the install must not leave any link that leads out.
  expect_links_inside(r);
}

TEST(JavaRuntime, EveryLinkLeadingOutIsRemoved) {
  // Through "u" (the runtime itself) "d/a" and "d/b" both lead to the folder of every runtime. Whatever
  // order they come in, neither stays, and nothing is made beside the runtime.
  VendorFixture f = VendorFixture::small();
  f.runtime.push_back({"d", Kind::Directory, false, "", "", 0});
  f.runtime.push_back({"u", Kind::Link, false, ".", "", 0});
  // From d, ".." is the runtime, "u" is the runtime again, and the last ".." is the folder that
  // holds every runtime.
  f.runtime.push_back({"d/a", Kind::Link, false, "../u/..", "", 0});
  f.runtime.push_back({"d/b", Kind::Link, false, "../u/..", "", 0});
  Runtime r(std::move(f));
  ASSERT_FALSE(r.ensure());
  EXPECT_FALSE(std::filesystem::exists(r.marker()));
  expect_links_inside(r);
  std::vector<std::string> beside;
  // Lists the parent of the runtime so that anything created beside it would be caught.
  for (const auto& e : std::filesystem::directory_iterator(r.folder().parent_path())) {
    beside.push_back(e.path().filename().string());
  }
  EXPECT_THAT(beside, ::testing::UnorderedElementsAre("java-runtime-delta", "manifests"));
}

TEST(JavaRuntime, TwoInstallsOfOneRuntimeAtOnceBothSucceed) {
  // Every mode shares the runtime, so a player's install and the background pass may place its links at
  // the same moment; many links make the two meet.
  VendorFixture f = VendorFixture::small();
  // Three hundred links to "java" widen the window in which two installers place links at the same
  // time.
  for (int i = 0; i < 300; ++i) f.runtime.push_back({fmt::format("bin/l{}", i), Kind::Link, false, "java", "", 0});
  Runtime r(std::move(f));
  for (int round = 0; round < 10; ++round) {
    // Each round starts from an empty data dir, so both calls really install.
    std::filesystem::remove_all(r.data);
    // The latch releases both calls together, one on a worker thread and one on this thread.
    std::latch start(2);
    auto both = [&] {
      start.arrive_and_wait();
      return r.ensure();
    };
    auto other = std::async(std::launch::async, both);
    auto mine = both();
    auto theirs = other.get();
    ASSERT_TRUE(mine) << core_error_display(mine.error());
    ASSERT_TRUE(theirs) << core_error_display(theirs.error());
  }
  // After the last round the final link is intact and keeps its verbatim target.
  EXPECT_EQ(std::filesystem::read_symlink(r.folder() / "bin/l299"), "java");
}

TEST(JavaRuntime, ForgettingMarkersTouchesOnlyMarkers) {
  TempDir dir;
  // With nothing installed yet, forgetting markers still succeeds.
  EXPECT_TRUE(forget_runtime_markers(dir.path()));
  const std::filesystem::path java = fs::java_runtimes_dir(dir.path());
  ASSERT_TRUE(fs::write_atomic(java / "a/.version", "1"));
  ASSERT_TRUE(fs::write_atomic(java / "a/bin/java", "x"));
  ASSERT_TRUE(fs::write_atomic(java / "manifests/a.json", "{}"));
  ASSERT_TRUE(fs::write_atomic(java / "stray-file", "x"));
  std::filesystem::create_directories(java / "b");
  // Runtime "b" has no marker and the stray file is not a folder; neither one causes a failure.
  ASSERT_TRUE(forget_runtime_markers(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(java / "a/.version"));
  EXPECT_TRUE(std::filesystem::exists(java / "a/bin/java"));
  EXPECT_TRUE(std::filesystem::exists(java / "manifests/a.json"));
  EXPECT_TRUE(std::filesystem::exists(java / "stray-file"));
}

TEST(JavaRuntime, AComponentThatIsNotAPlainNameIsRefused) {
  Runtime r;
  ProgressLog log;
  // Components with a separator, dots, or nothing at all are refused as InvalidData.
  for (std::string_view c : {"../x", "a/b", "..", ""}) {
    auto refused = ensure_java_runtime(r.ctx, r.data, r.platform, r.vendor.endpoints(), c, log.sink());
    ASSERT_FALSE(refused) << c;
    EXPECT_TRUE(refused.error().is<error::InvalidData>());
  }
  // None of the refused components led to a request.
  EXPECT_EQ(r.server.total_count(), 0u);
}

}  // namespace
}  // namespace tess::java

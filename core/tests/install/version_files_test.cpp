/*
 * Tests collect_version_files, which turns a version document into the download list and classpath
 * for one platform under a data folder. Most tests start from the real version document; others
 * replace its libraries with small hand-written ones. They cover which libraries each platform
 * receives, how download paths line up with the classpath and where the logging file goes, how
 * library rules are judged, and the refusal of paths that would leave their folder.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>


#include "fs/data_dir.hpp"
#include "install/support.hpp"
#include "install/version_files.hpp"
#include "support/temp_dir.hpp"

namespace tess::install {
namespace {

using tess::test::TempDir;

// Parses the real version document; a parse failure is recorded as a test failure.
VersionJson real_version() {
  auto v = read_version_json(test::real_document("1.21.1.json"));
  EXPECT_TRUE(v) << v.error().to_string();
  return *v;
}

// Runs the collection for one platform in a throwaway folder and keeps only the jar file names of
// the classpath, in order.
std::vector<std::string> names_on(const VersionJson& version, const platform::Platform& platform) {
  TempDir dir;
  auto files = collect_version_files(dir.path(), platform, version);
  EXPECT_TRUE(files) << core_error_display(files.error());
  std::vector<std::string> names;
  for (const auto& jar : files->classpath) names.push_back(jar.filename().string());
  return names;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(VersionFiles, TheRealVersionFileGivesEachPlatformItsOwnNatives) {
  const VersionJson version = real_version();
  // The expected names below show the host platform is Linux on x86_64.
  const auto linux = names_on(version, platform::host_platform());
  const auto windows = names_on(version, test::windows_platform());

  for (const auto& names : {linux, windows}) {
    EXPECT_TRUE(has(names, "lwjgl-3.3.3.jar"));
    EXPECT_TRUE(has(names, "guava-32.1.2-jre.jar"));
    EXPECT_FALSE(has(names, "java-objc-bridge-1.1.jar"));  // macOS only
    EXPECT_FALSE(has(names, "lwjgl-3.3.3-natives-macos.jar"));
  }
  EXPECT_TRUE(has(linux, "lwjgl-3.3.3-natives-linux.jar"));
  EXPECT_TRUE(has(linux, "netty-transport-native-epoll-4.1.97.Final-linux-x86_64.jar"));
  EXPECT_FALSE(has(linux, "lwjgl-3.3.3-natives-windows.jar"));
  EXPECT_TRUE(has(windows, "lwjgl-3.3.3-natives-windows.jar"));
  EXPECT_TRUE(has(windows, "lwjgl-3.3.3-natives-windows-arm64.jar"));
  EXPECT_FALSE(has(windows, "lwjgl-3.3.3-natives-linux.jar"));
  EXPECT_FALSE(has(windows, "netty-transport-native-epoll-4.1.97.Final-linux-x86_64.jar"));
}

TEST(VersionFiles, PathsFollowTheArtifactsAndTheLoggingFileComesLast) {
  const VersionJson version = real_version();
  TempDir dir;
  const std::filesystem::path data = dir / "TessLauncher";
  auto files = collect_version_files(data, platform::host_platform(), version);
  ASSERT_TRUE(files);
  // Downloads are the classpath jars in the same order, plus one more item for the logging file at
  // the end.
  ASSERT_EQ(files->downloads.size(), files->classpath.size() + 1);
  for (std::size_t i = 0; i < files->classpath.size(); ++i) {
    EXPECT_EQ(files->downloads[i].path, files->classpath[i]);
    ASSERT_TRUE(files->downloads[i].sha1.has_value());
    ASSERT_TRUE(files->downloads[i].size.has_value());
  }
  EXPECT_EQ(files->classpath.front(), data / "shared/libraries/com/github/oshi/oshi-core/6.4.10/oshi-core-6.4.10.jar");
  const net::DownloadItem& logging = files->downloads.back();
  EXPECT_EQ(logging.path, data / "shared/versions/log-configs/client-1.12.xml");
  EXPECT_EQ(logging.sha1, "bd65e7d2e3c237be76cfbef4c2405033d7f91521");
  EXPECT_EQ(logging.size, 888u);
  EXPECT_EQ(files->logging_config, logging.path);

  // Without logging there is no extra download; an empty Logging with no client file also gives no
  // logging_config.
  VersionJson without = version;
  without.logging.reset();
  auto plain = collect_version_files(data, platform::host_platform(), without);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->downloads.size(), plain->classpath.size());
  EXPECT_FALSE(plain->logging_config.has_value());
  without.logging = Logging{};
  plain = collect_version_files(data, platform::host_platform(), without);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->logging_config.has_value());
}

// Builds one library with a fixed artifact and the given rules; doubled braces are fmt's escape
// for literal braces.
Library library_with_rules(std::string_view rules_json) {
  const std::string doc = fmt::format(
      R"({{"name": "x:y:1", "downloads": {{"artifact": {{"path": "x/y.jar", "sha1": "0000000000000000000000000000000000000000", "size": 1, "url": "u"}}}}, "rules": {}}})",
      rules_json);
  auto lib = json::read_bytes<Library>(doc);
  EXPECT_TRUE(lib) << lib.error().to_string();
  return *lib;
}

TEST(VersionFiles, LibraryRulesEvaluateAgainstThePlatformValue) {
  struct Case {
    std::string_view rules;
    bool on_linux;
    bool on_windows;
  };
  // A later matching rule overrides an earlier one, and a library with no matching allow rule is
  // left out. OS names are matched case-sensitively against the platform value and an arch
  // condition must match too; a version condition excludes neither platform here. Features are all
  // false, so a feature asking for false matches and one asking for true does not, an unknown
  // feature counts as false, and an empty features object matches. The last two cases use other
  // accepted forms of action and of a rule.
  const Case cases[] = {
      {R"([])", true, true},
      {R"([{"action": "allow"}])", true, true},
      {R"([{"action": "disallow"}])", false, false},
      {R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])", true, true},
      {R"([{"action": "allow", "os": {"name": "osx"}}])", false, false},
      {R"([{"action": "allow", "os": {"name": "linux"}}])", true, false},
      {R"([{"action": "allow", "os": {"name": "windows"}}])", false, true},
      {R"([{"action": "allow", "os": {"name": "Windows"}}])", false, false},
      {R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "windows"}}])", true, false},
      {R"([{"action": "allow", "os": {"arch": "x86"}}])", false, false},
      {R"([{"action": "allow", "os": {"arch": "x86_64"}}])", true, true},
      {R"([{"action": "allow", "os": {"name": "windows", "arch": "arm64"}}])", false, false},
      {R"([{"action": "allow", "os": {"version": "^10\\."}}])", true, true},
      // library selection runs with every feature false
      {R"([{"action": "allow", "features": {"has_custom_resolution": true}}])", false, false},
      {R"([{"action": "allow", "features": {"is_demo_user": false}}])", true, true},
      {R"([{"action": "allow", "features": {"is_quick_play_multiplayer": true}}])", false, false},
      {R"([{"action": "allow", "features": {"no_such_feature": false}}])", true, true},
      {R"([{"action": "allow", "features": {"no_such_feature": true}}])", false, false},
      {R"([{"action": "allow", "features": {}}])", true, true},
      {R"([{"action": {"allow": null}, "os": {"name": "linux"}}])", true, false},
      {R"([["allow", ["windows"], null]])", false, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    VersionJson version = real_version();
    version.libraries = {library_with_rules(c.rules)};
    auto linux = collect_version_files(dir.path(), platform::host_platform(), version);
    auto windows = collect_version_files(dir.path(), test::windows_platform(), version);
    ASSERT_TRUE(linux && windows);
    // One library in, so the classpath holds either it alone or nothing.
    EXPECT_EQ(linux->classpath.size(), c.on_linux ? 1u : 0u) << c.rules;
    EXPECT_EQ(windows->classpath.size(), c.on_windows ? 1u : 0u) << c.rules;
  }
}

TEST(VersionFiles, LibrariesWithoutAnArtifactArePassedOver) {
  VersionJson version = real_version();
  version.libraries.clear();
  // No downloads, empty downloads and classifiers only: each lacks an artifact, so none reaches
  // the classpath.
  for (std::string_view doc : {R"({"name": "a:b:1"})", R"({"name": "a:b:1", "downloads": {}})",
                               R"({"name": "a:b:1", "downloads": {"classifiers": {"natives-linux": {}}}})"}) {
    auto lib = json::read_bytes<Library>(doc);
    ASSERT_TRUE(lib) << lib.error().to_string();
    version.libraries.push_back(*lib);
  }
  TempDir dir;
  auto files = collect_version_files(dir.path(), platform::host_platform(), version);
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->classpath.empty());
}

TEST(VersionFiles, PathsThatWouldLeaveTheirFolderAreRefused) {
  TempDir dir;
  const std::filesystem::path data = dir / "TessLauncher";
  const std::filesystem::path outside = dir / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(fs::libraries_dir(data) / "org");
  // A symlink inside the libraries folder leads outside, so a path that looks contained but
  // resolves elsewhere must be refused as well.
  std::filesystem::create_symlink(outside, fs::libraries_dir(data) / "org" / "escape");

  for (std::string_view path : {"../../evil.jar", "/tmp/evil.jar", "org/../../evil.jar", "org/escape/evil.jar", ""}) {
    VersionJson version = real_version();
    // Rules are cleared so the library is chosen on any platform and its path is always checked.
    version.libraries.front().rules.clear();
    version.libraries.front().downloads->artifact->path = std::string(path);
    auto files = collect_version_files(data, platform::host_platform(), version);
    ASSERT_FALSE(files) << path;
    EXPECT_TRUE(files.error().is<error::InvalidData>()) << path;
  }
  // The logging file id must be one plain file name.
  for (std::string_view id : {"../client.xml", "a/b.xml", "..", ""}) {
    VersionJson version = real_version();
    version.logging->client->file.id = std::string(id);
    auto files = collect_version_files(data, platform::host_platform(), version);
    ASSERT_FALSE(files) << id;
    EXPECT_TRUE(files.error().is<error::InvalidData>()) << id;
  }
}

}  // namespace
}  // namespace tess::install

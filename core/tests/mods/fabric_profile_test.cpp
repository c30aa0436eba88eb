/*
 * Tests `prepare_fabric_profile` against a fake Fabric service. The function fetches the loader
 * profile and saves it under shared/versions as JSON with sorted keys. It then downloads each
 * library into shared/libraries, checks it against a SHA-1, and reports progress through the
 * callback. When the service is down it uses a saved copy with a warning; with no usable copy it
 * fails with the request's HTTP error. Bad checksums, malformed Maven coordinates and version
 * names that are not plain names are refused, the latter two before any download.
 */
#include "mods/fabric_profile.hpp"

#include <gtest/gtest.h>

#include "net/hash.hpp"
#include "support.hpp"
#include "support/log_capture.hpp"

namespace tess::mods {
namespace {

using test::ModsRig;
using test::read_file;
using test::write_file;
using tess::test::FakeFabric;

// Log target under which the Fabric warnings are checked.
constexpr std::string_view kTarget = "tess_core::install::fabric";

// A slash is added only when one is missing, so "" becomes "/".
TEST(FabricProfile, TrailingSlash) {
  EXPECT_EQ(with_trailing_slash("https://maven.fabricmc.net"), "https://maven.fabricmc.net/");
  EXPECT_EQ(with_trailing_slash("https://maven.fabricmc.net/"), "https://maven.fabricmc.net/");
  EXPECT_EQ(with_trailing_slash(""), "/");
}

TEST(FabricProfile, SavedFileHasSortedKeysAndEveryLibraryKey) {
  install::FabricProfile profile{"fabric-loader-1-2", "2", "Main", {{}, {"-Dx=1"}},
                                 {{"g:a:1", "https://m/", std::nullopt, std::nullopt}, {"g:b:1", "https://m/", "ab", 3}}};
  // Keys are sorted at every level and indented by two spaces. A missing sha1 or size is written
  // as null, and no newline follows the closing brace.
  EXPECT_EQ(fabric_profile_json(profile), R"({
  "arguments": {
    "game": [],
    "jvm": [
      "-Dx=1"
    ]
  },
  "id": "fabric-loader-1-2",
  "inheritsFrom": "2",
  "libraries": [
    {
      "name": "g:a:1",
      "sha1": null,
      "size": null,
      "url": "https://m/"
    },
    {
      "name": "g:b:1",
      "sha1": "ab",
      "size": 3,
      "url": "https://m/"
    }
  ],
  "mainClass": "Main"
})");
}

// With loader 0.16.9 and game 1.21.1, the version folder and file are named
// "fabric-loader-0.16.9-1.21.1".
std::filesystem::path profile_file(const ModsRig& rig) {
  return rig.data / "shared" / "versions" / "fabric-loader-0.16.9-1.21.1" / "fabric-loader-0.16.9-1.21.1.json";
}

// `progress` may be null, in which case the callback drops each event.
Status prepare(ModsRig& rig, std::vector<install::InstallProgress>* progress = nullptr) {
  return prepare_fabric_profile(*rig.launcher, rig.launcher->net(), FakeFabric::kGameVersion, FakeFabric::kLoaderVersion,
                                [progress](const install::InstallProgress& p) {
                                  if (progress) progress->push_back(p);
                                });
}

TEST(FabricProfile, FetchedProfileIsSavedAndItsLibrariesVerified) {
  ModsRig rig;
  std::vector<install::InstallProgress> progress;
  auto ok = prepare(rig, &progress);
  ASSERT_TRUE(ok) << core_error_display(ok.error());

  auto saved = load_saved_fabric_profile(rig.data, FakeFabric::kGameVersion, FakeFabric::kLoaderVersion);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  // The JVM argument is kept byte for byte, including its leading and trailing spaces.
  EXPECT_EQ(saved->arguments.jvm, (std::vector<std::string>{"-DFabricMcEmu= net.minecraft.client.main.Main "}));
  // The file on disk equals the re-serialised profile, so it is stored in the canonical form shown
  // above.
  EXPECT_EQ(read_file(profile_file(rig)), fabric_profile_json(*saved));
  ASSERT_EQ(saved->libraries.size(), rig.fabric.libraries().size());
  for (std::size_t i = 0; i < saved->libraries.size(); ++i) {
    const auto& lib = rig.fabric.libraries()[i];
    // A sha1 is saved only for libraries whose fetched profile gave one.
    EXPECT_EQ(saved->libraries[i].sha1.has_value(), lib.sha1_in_profile);
    EXPECT_EQ(read_file(rig.data / "shared" / "libraries" / lib.relative), lib.content) << lib.name;
  }
  ASSERT_FALSE(progress.empty());
  // The last event is a files progress whose done count equals the number of libraries.
  const auto* last = std::get_if<net::FilesProgress>(&progress.back().value);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->done_files, rig.fabric.libraries().size());
}

TEST(FabricProfile, TheSavedCopyServesWhileTheServiceIsDown) {
  ModsRig rig;
  ASSERT_TRUE(prepare(rig));
  const std::string first = read_file(profile_file(rig));
  // The request count is recorded to show that the fallback fetches no library again.
  const std::size_t maven = rig.fabric.maven_requests();

  rig.fabric.set_down(true);
  tess::test::LogCapture log;
  auto ok = prepare(rig);
  ASSERT_TRUE(ok) << core_error_display(ok.error());
  auto warnings = log.events(log::Level::Warn, kTarget);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "Fabric meta unreachable, using the saved profile");
  // The warning's "error" field carries the service's 503.
  EXPECT_NE(warnings[0].field("error")->find("503"), std::string::npos);
  EXPECT_EQ(read_file(profile_file(rig)), first);
  // Every library was kept as it was, those checked against their published checksum included.
  EXPECT_EQ(rig.fabric.maven_requests(), maven);
}

TEST(FabricProfile, DownWithoutAUsableSavedCopyFailsWithTheRequestsError) {
  // The test runs twice: once with no saved file and once with a truncated one.
  for (bool corrupt : {false, true}) {
    ModsRig rig;
    if (corrupt) write_file(profile_file(rig), "{\"id\": ");
    rig.fabric.set_down(true);
    tess::test::LogCapture log;
    auto ok = prepare(rig);
    ASSERT_FALSE(ok);
    const auto* status = ok.error().get_if<error::HttpStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->status, 503);
    auto warnings = log.events(log::Level::Warn, kTarget);
    if (corrupt) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].message, "saved Fabric profile is corrupt, ignoring it");
      // The warning names the ignored file in its "path" field.
      EXPECT_EQ(*warnings[0].field("path"), profile_file(rig).string());
    } else {
      EXPECT_TRUE(warnings.empty());
      // With no saved file, the failure creates nothing, not even the data directory.
      EXPECT_FALSE(std::filesystem::exists(rig.data));
    }
  }
}

TEST(FabricProfile, ALibraryThatDoesNotMatchItsSha1IsRefused) {
  // One whose SHA-1 the profile gives, one checked against the checksum its repository publishes.
  for (bool in_profile : {true, false}) {
    ModsRig rig;
    const auto& libraries = rig.fabric.libraries();
    // Finds the first library with the wanted flag; the fake service's list must contain one.
    std::size_t i = 0;
    while (libraries[i].sha1_in_profile != in_profile) ++i;
    rig.fabric.corrupt_library(i);
    auto ok = prepare(rig);
    ASSERT_FALSE(ok) << in_profile;
    EXPECT_TRUE(ok.error().is<error::Integrity>()) << core_error_debug(ok.error());
    // The library that failed its check is not left on disk.
    EXPECT_FALSE(std::filesystem::exists(rig.data / "shared" / "libraries" / libraries[i].relative));
  }
}

TEST(FabricProfile, ABadCoordinateFailsBeforeAnyDownload) {
  ModsRig rig;
  // A saved profile with a coordinate that has no version. With the service down, this copy is
  // used, and its coordinates are checked before any Maven request.
  install::FabricProfile profile{"fabric-loader-0.16.9-1.21.1", "1.21.1", "Main", {}, {
      {"net.fabricmc:fabric-loader:0.16.9", rig.server.url("/maven/"), std::nullopt, std::nullopt},
      {"net.fabricmc:broken", rig.server.url("/maven/"), std::nullopt, std::nullopt}}};
  write_file(profile_file(rig), fabric_profile_json(profile));
  rig.fabric.set_down(true);
  auto ok = prepare(rig);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error(), CoreError(error::InvalidData{"invalid maven coordinate: net.fabricmc:broken"}));
  EXPECT_EQ(rig.fabric.maven_requests(), 0u);
}

TEST(FabricProfile, VersionsThatAreNoPlainNameAreRefused) {
  ModsRig rig;
  // "../1.21.1" is refused before any request reaches the server.
  auto ok = prepare_fabric_profile(*rig.launcher, rig.launcher->net(), "../1.21.1", "0.16.9", [](const auto&) {});
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().is<error::InvalidData>());
  EXPECT_EQ(rig.server.total_count(), 0u);
}

}  // namespace
}  // namespace tess::mods

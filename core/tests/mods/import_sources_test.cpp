#include "mods/import_sources.hpp"

#include <gtest/gtest.h>

#include <future>

#include "support.hpp"
#include "support/fake_vendor.hpp"
#include "support/patience.hpp"

namespace tess::mods {
namespace {

namespace stdfs = std::filesystem;
using test::ModsRig;
using test::write_file;

TEST(ModImportSources, OtherLaunchersFoldersThenTheOtherInstancesByName) {
  tess::test::TempDir dir;
  const stdfs::path home = dir / "Zoé";
  const stdfs::path share = home / ".local/share";
  const system::KnownFolders folders{share, share, share, home};
  const stdfs::path data = dir / "Données";
  for (const stdfs::path& p : {home / ".minecraft" / "mods", share / "PrismLauncher/instances/Été/.minecraft/mods",
                               share / "PrismLauncher/instances/NoMods/.minecraft", data / "instances/zeta/mods",
                               data / "instances/Beta/mods", data / "instances/current/mods",
                               data / "instances/unknown-to-catalog/mods", data / "instances/empty"}) {
    stdfs::create_directories(p);
  }
  write_file(home / ".lunarclient/profiles/default/mods", "a file, not a folder");

  const std::vector<ModImportFolder> expected{
      {"Minecraft", "", home / ".minecraft" / "mods"},
      {"Prism Launcher", "Été", share / "PrismLauncher/instances/Été/.minecraft/mods"},
      {"Tessaly", "Beta", data / "instances/Beta/mods"},
      {"Tessaly", "unknown-to-catalog", data / "instances/unknown-to-catalog/mods"},
      {"Tessaly", "zeta", data / "instances/zeta/mods"}};
  EXPECT_EQ(list_mod_import_sources(folders, data, "current"), expected);
}

TEST(ModImportSources, JarsByNameWithTheirHashes) {
  tess::test::TempDir dir;
  const stdfs::path mods = dir / "mods";
  write_file(mods / "b.jar", "bee");
  write_file(mods / "a.jar.disabled", "ay");
  write_file(mods / "C.JAR", "upper");
  write_file(mods / "notes.txt", "x");
  stdfs::create_directories(mods / "folder.jar");
  stdfs::create_symlink(mods / "b.jar", mods / "link.jar");
  stdfs::create_symlink(mods / "missing", mods / "dangling.jar");
  using tess::test::sha1_hex;
  EXPECT_EQ(hashed_mod_jars(mods, rt::CancelToken{}), (std::vector<ModJar>{{"a.jar.disabled", sha1_hex("ay")},
                                                                           {"b.jar", sha1_hex("bee")},
                                                                           {"link.jar", sha1_hex("bee")}}));
  EXPECT_EQ(hashed_mod_jars(dir / "missing", rt::CancelToken{}), std::vector<ModJar>{});
}

// A read given up hashes no further jar.
TEST(ModImportSources, ACancelledReadHashesNoJar) {
  tess::test::TempDir dir;
  write_file(dir / "mods" / "a.jar", "ay");
  rt::CancelToken given_up;
  given_up.cancel();
  const Result<std::vector<ModJar>> jars = hashed_mod_jars(dir / "mods", given_up);
  ASSERT_FALSE(jars);
  EXPECT_TRUE(jars.error().is<error::Cancelled>());
}

TEST(ModImportSources, BothHashLookupsAtOnce) {
  {
    // Both requests are being answered together while their replies are held.
    ModsRig held;
    for (const char* path : {"/v2/version_files", "/v2/version_files/update"}) {
      held.modrinth.api().serve(path, tess::test::Reply::json("{}").delay_head(tess::test::kPatience));
    }
    auto looked_up = std::async(std::launch::async, [&] {
      return lookup_files_by_hash(held.client(), std::vector<std::string>{tess::test::sha1_hex("a")}, "1.21.1");
    });
    EXPECT_TRUE(held.modrinth.api().wait_for_count("/v2/version_files", 1));
    EXPECT_TRUE(held.modrinth.api().wait_for_count("/v2/version_files/update", 1));
    EXPECT_EQ(held.modrinth.max_in_flight(), 2u);
    held.modrinth.api().release_all();  // the held replies end as 503
    EXPECT_FALSE(looked_up.get());
  }

  ModsRig rig;
  rig.modrinth.add_version({.project = "PROJa", .id = "old", .version_number = "1.0", .date_published = "2024-01-01T00:00:00Z",
                            .game_versions = {"1.20.1"}, .file_name = "a-1.0.jar", .content = "a one"});
  rig.modrinth.add_version({.project = "PROJa", .id = "new", .version_number = "2.0", .date_published = "2024-06-01T00:00:00Z",
                            .game_versions = {"1.21.1"}, .file_name = "a-2.0.jar", .content = "a two"});
  rig.modrinth.add_version({.project = "PROJb", .id = "forge", .version_number = "9", .date_published = "2024-01-01T00:00:00Z",
                            .game_versions = {"1.21.1"}, .loaders = {"forge"}, .file_name = "b.jar", .content = "b"});
  using tess::test::sha1_hex;
  const std::vector<std::string> hashes{sha1_hex("a one"), sha1_hex("b"), sha1_hex("nobody")};
  auto found = lookup_files_by_hash(rig.client(), hashes, "1.21.1");
  ASSERT_TRUE(found) << core_error_display(found.error());
  ASSERT_EQ(found->compatible.size(), 1u);
  EXPECT_EQ(found->compatible.at(sha1_hex("a one")).id, "new");
  ASSERT_EQ(found->known.size(), 2u);
  EXPECT_EQ(found->known.at(sha1_hex("a one")).id, "old");
  EXPECT_EQ(found->known.at(sha1_hex("b")).project_id, "PROJb");

  // No hashes: nothing is asked.
  const std::size_t asked = rig.modrinth.api_requests();
  auto nothing = lookup_files_by_hash(rig.client(), {}, "1.21.1");
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->compatible.empty() && nothing->known.empty());
  EXPECT_EQ(rig.modrinth.api_requests(), asked);

  // Either lookup failing fails both.
  rig.modrinth.api().serve("/v2/version_files", tess::test::Reply::status_only(500));
  auto failed = lookup_files_by_hash(rig.client(), hashes, "1.21.1");
  ASSERT_FALSE(failed);
  EXPECT_STREQ(error_code(failed.error()), "network");
}

}  // namespace
}  // namespace tess::mods

/*
 * Tests the mods file layer on a temporary launcher data directory. It covers loading and saving
 * mods.json and mods.lock.json, the mods.pending marker, enabling a mod or pinning its version,
 * jar file naming, moving a lock entry across an enable or disable, lock entries for client mods
 * named by URL, and reading pack project ids from the lock or from a cached .mrpack. Instance
 * builds the directory layout and a launcher, and mod() builds a minimal PlayerMod.
 */
#include "mods/mods_files.hpp"

#include <gtest/gtest.h>

#include "mods/modpack.hpp"
#include "support.hpp"

namespace tess::mods {
namespace {

using test::read_file;
using test::write_file;

// Members initialise in declaration order: data and folder derive from dir, and the launcher is
// built on data, so dir must stay first.
struct Instance {
  tess::test::TempDir dir;
  std::filesystem::path data = dir / "TessLauncher";
  std::filesystem::path folder = data / "instances" / "survie";
  std::unique_ptr<launcher::Launcher> launcher = launcher::build_launcher(data, nullptr);
};

// Builds a mod with slug project + "-slug", version "v1", explicit set, and no name, description
// or icon.
PlayerMod mod(std::string project, bool enabled = true) {
  return PlayerMod{project, project + "-slug", "", "", std::nullopt, "v1", enabled, true, {}, false};
}

TEST(ModsFiles, PlayerModsLoadWithTheirDefaultsAndFailWithTheReadersMessage) {
  Instance in;
  // A missing mods.json loads as schema 1 with no mods rather than as an error.
  auto missing = load_player_mods(in.data, "survie");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, (PlayerMods{1, {}}));

  write_file(in.folder / "mods.json", R"({"schema":1})");
  EXPECT_EQ(load_player_mods(in.data, "survie").value(), (PlayerMods{1, {}}));

  // Unknown keys such as "extra" are ignored and a higher schema is kept as read; absent name and
  // description default to empty.
  write_file(in.folder / "mods.json",
             R"({"schema":7,"mods":[{"project":"P","slug":"s","version":"v","enabled":false,"explicit":true,"extra":1}]})");
  auto lenient = load_player_mods(in.data, "survie");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->schema, 7u);
  EXPECT_EQ(lenient->mods[0], (PlayerMod{"P", "s", "", "", std::nullopt, "v", false, true, {}, false}));

  // schema and enabled are required, and the error keeps the reader's own message, including its
  // line and column.
  const std::pair<std::string, std::string> broken[] = {
      {R"({"mods":[]})", "missing field `schema` at line 1 column 11"},
      {R"({"schema":1,"mods":[{"project":"P","slug":"s","version":"v","explicit":true}]})", "missing field `enabled`"}};
  for (const auto& [text, message] : broken) {
    write_file(in.folder / "mods.json", text);
    auto r = load_player_mods(in.data, "survie");
    ASSERT_FALSE(r) << text;
    ASSERT_TRUE(r.error().is<error::InvalidData>());
    EXPECT_NE(core_error_display(r.error()).find(message), std::string::npos) << core_error_display(r.error());
    // A failed load leaves the file on disk untouched.
    EXPECT_EQ(read_file(in.folder / "mods.json"), text);
  }
}

TEST(ModsFiles, SavedFilesWriteEveryKeyInOrderWithNulls) {
  Instance in;
  ASSERT_TRUE(save_player_mods(in.data, "survie", {mod("P")}));
  // Output is indented two spaces and writes every key in field order, with iconUrl as null and
  // requiredBy as an empty array.
  EXPECT_EQ(read_file(in.folder / "mods.json"), R"({
  "schema": 1,
  "mods": [
    {
      "project": "P",
      "slug": "P-slug",
      "name": "",
      "description": "",
      "iconUrl": null,
      "version": "v1",
      "enabled": true,
      "explicit": true,
      "requiredBy": [],
      "metadataChecked": false
    }
  ]
})");
  // Fields: schema, Minecraft version, loader kind and version, no pack, no files, nothing
  // unresolved.
  ModsLock lock{1, "1.21.1", {"fabric", "0.16.9"}, std::nullopt, {}, {}};
  ASSERT_TRUE(save_mods_lock(in.folder / "mods.lock.json", lock));
  EXPECT_EQ(read_file(in.folder / "mods.lock.json"), R"({
  "schema": 1,
  "minecraft": "1.21.1",
  "loader": {
    "kind": "fabric",
    "version": "0.16.9"
  },
  "pack": null,
  "files": [],
  "unresolved": []
})");
  EXPECT_EQ(load_mods_lock(in.folder / "mods.lock.json").value(), lock);
  // An absent lock loads as nullopt, not as an error.
  EXPECT_EQ(load_mods_lock(in.folder / "absent.json").value(), std::nullopt);

  // Origin is an object tagged by its variant, so {"player":null} reads as Player.
  write_file(in.folder / "mods.lock.json",
             R"({"schema":1,"minecraft":"1","loader":{"kind":"fabric","version":"2"},"files":[)"
             R"({"path":"mods/a.jar","sha1":"x","size":1,"url":null,"origin":{"player":null}}]})");
  EXPECT_EQ(load_mods_lock(in.folder / "mods.lock.json").value()->files[0].origin, FileOrigin::Player);
  // The bare string "Player" is rejected for origin.
  write_file(in.folder / "mods.lock.json",
             R"({"schema":1,"minecraft":"1","loader":{"kind":"fabric","version":"2"},"files":[)"
             R"({"path":"mods/a.jar","sha1":"x","size":1,"url":null,"origin":"Player"}]})");
  EXPECT_FALSE(load_mods_lock(in.folder / "mods.lock.json"));
}

TEST(ModsFiles, PendingMarker) {
  Instance in;
  launcher::Launcher& l = *in.launcher;
  EXPECT_FALSE(mods_pending_exists(in.data, "survie"));
  // Clearing when no marker exists still succeeds.
  EXPECT_TRUE(clear_mods_pending(l, "survie", pending_marks_seen(l, "survie")));
  ASSERT_TRUE(mark_mods_pending(l, "survie"));
  EXPECT_TRUE(mods_pending_exists(in.data, "survie"));
  EXPECT_EQ(read_file(in.folder / "mods.pending"), "");
  ASSERT_TRUE(clear_mods_pending(l, "survie", pending_marks_seen(l, "survie")));
  EXPECT_FALSE(mods_pending_exists(in.data, "survie"));
  // A directory named mods.pending does not count as the marker.
  std::filesystem::create_directories(in.folder / "mods.pending");
  EXPECT_FALSE(mods_pending_exists(in.data, "survie"));
  // An instance name containing ".." is refused.
  EXPECT_FALSE(mark_mods_pending(l, "../survie"));
}

TEST(ModsFiles, EnablingAndPinningChangeTheFirstEntryOrNothing) {
  Instance in;
  ASSERT_TRUE(save_player_mods(in.data, "survie", {mod("A"), mod("B", false)}));
  ASSERT_TRUE(set_player_mod_enabled(*in.launcher, "survie", "B", true));
  ASSERT_TRUE(set_player_mod_version(*in.launcher, "survie", "A", "v2"));
  auto mods = load_player_mods(in.data, "survie").value().mods;
  EXPECT_TRUE(mods[1].enabled);
  EXPECT_EQ(mods[0].version, "v2");

  // The same value is written again; an unknown project writes nothing.
  const auto before = std::filesystem::last_write_time(in.folder / "mods.json");
  // The modification time is set back an hour so a rewrite shows even with coarse timestamps.
  std::filesystem::last_write_time(in.folder / "mods.json", before - std::chrono::hours(1));
  // Writing the value the mod already has still rewrites the file.
  ASSERT_TRUE(set_player_mod_enabled(*in.launcher, "survie", "A", true));
  EXPECT_GT(std::filesystem::last_write_time(in.folder / "mods.json"), before - std::chrono::hours(1));
  const std::string text = read_file(in.folder / "mods.json");
  auto unknown = set_player_mod_enabled(*in.launcher, "survie", "Z", false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), CoreError(error::Mods{"Z is not installed"}));
  EXPECT_EQ(read_file(in.folder / "mods.json"), text);
}

TEST(ModsFiles, PlayerModFileNames) {
  // One trailing lowercase ".jar" is stripped before the suffix goes on; "Foo.JAR" keeps its name
  // because the match is case-sensitive.
  EXPECT_EQ(player_mod_file_path("Foo.jar", kDisabledSuffix), "mods/Foo.jar.disabled");
  EXPECT_EQ(player_mod_file_path("Foo.jar.jar", kEnabledSuffix), "mods/Foo.jar");
  EXPECT_EQ(player_mod_file_path("Foo.JAR", kEnabledSuffix), "mods/Foo.JAR.jar");
  // Either kind of path separator in the name is refused.
  for (std::string_view bad : {"a/b.jar", "a\\b.jar"}) {
    EXPECT_EQ(player_mod_file_path(bad, kEnabledSuffix).error(),
              CoreError(error::Mods{"unsafe mod filename: " + std::string(bad)}));
  }
  EXPECT_TRUE(is_mod_file("a.jar"));
  EXPECT_TRUE(is_mod_file("a.jar.disabled"));
  // Only lowercase ".jar" and ".jar.disabled" count as mod files.
  EXPECT_FALSE(is_mod_file("a.JAR"));
  EXPECT_FALSE(is_mod_file("a.zip"));
}

TEST(ModsFiles, RenamedPlayerLockFile) {
  Instance in;
  write_file(in.folder / "mods" / "x.jar.disabled", "x");
  // Entries: a Pack entry for X, a Player entry for X whose disabled file is on disk, one with no
  // file and no URL, one fetchable by URL, and one whose path escapes the instance.
  ModsLock previous{1, "1.21.1", {"fabric", "1"}, std::nullopt,
                    {{"mods/p.jar", "1", 1, std::nullopt, FileOrigin::Pack, "X", {}, false},
                     {"mods/x.jar.disabled", "2", 1, std::nullopt, FileOrigin::Player, "X", "v", false},
                     {"mods/gone.jar", "3", 1, std::nullopt, FileOrigin::Player, "G", "v", false},
                     {"mods/fetchable.jar", "4", 1, "https://cdn/f.jar", FileOrigin::Player, "F", "v", false},
                     {"../outside.jar", "5", 1, "https://cdn/o.jar", FileOrigin::Player, "O", "v", false}},
                    {}};
  // Only X's Player entry is used: its path takes the enabled name and every other field is kept.
  auto renamed = renamed_player_lock_file(previous, mod("X", true), in.folder);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(*renamed, (LockFile{"mods/x.jar", "2", 1, std::nullopt, FileOrigin::Player, "X", "v", false}));
  // No file on disk and no URL leaves nothing to rename.
  EXPECT_EQ(renamed_player_lock_file(previous, mod("G"), in.folder), std::nullopt);
  // An entry with a URL is renamed even though its file is absent.
  EXPECT_EQ(renamed_player_lock_file(previous, mod("F", false), in.folder)->path, "mods/fetchable.jar.disabled");
  // A path outside the mods folder yields nothing.
  EXPECT_EQ(renamed_player_lock_file(previous, mod("O"), in.folder), std::nullopt);
  EXPECT_EQ(renamed_player_lock_file(previous, mod("N"), in.folder), std::nullopt);
}

TEST(ModsFiles, StudioLockFile) {
  // The file name is the last URL path segment with query and fragment dropped; the full URL is
  // kept and the origin is Studio.
  auto file = studio_lock_file({"https://launcher.example/mods/tess-client-1.2.jar?sig=1#x", "ab", 12});
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, (LockFile{"mods/tess-client-1.2.jar", "ab", 12, "https://launcher.example/mods/tess-client-1.2.jar?sig=1#x",
                             FileOrigin::Studio, std::nullopt, std::nullopt, false}));
  // A bare ".jar", a non-jar name and a trailing slash each name no jar.
  for (std::string url : {"https://launcher.example/mods/.jar", "https://launcher.example/mods/a.zip",
                          "https://launcher.example/a.jar/"}) {
    EXPECT_EQ(studio_lock_file({url, "ab", 1}).error(), CoreError(error::Mods{url + ": client mod url names no jar"}));
  }
}

TEST(ModsFiles, PackProjectIdsFromTheLockOrTheCachedPack) {
  Instance in;
  EXPECT_TRUE(pack_project_ids(in.data, "survie").value().empty());

  // Four pack files: a with two CDN addresses, b on another host, c with none, and d on the CDN.
  const std::string archive = tess::test::zip_bytes(
      {{"modrinth.index.json",
        R"({"name":"Pack","versionId":"1","files":[{"path":"mods/a.jar","hashes":{"sha1":"a","sha512":"a"},)"
        R"("downloads":["https://cdn.modrinth.com/data/AAAA1111/versions/v/a.jar",)"
        R"("https://cdn.modrinth.com/data/ZZZZ9999/versions/v/a.jar"]},)"
        R"({"path":"mods/b.jar","hashes":{"sha1":"b","sha512":"b"},"downloads":["https://elsewhere/b.jar"]},)"
        R"({"path":"mods/c.jar","hashes":{"sha1":"c","sha512":"c"},"downloads":[]},)"
        R"({"path":"mods/d.jar","hashes":{"sha1":"d","sha512":"d"},)"
        R"("downloads":["https://cdn.modrinth.com/data/DDDD4444/versions/v/d.jar"]}]})"}});
  // The cached archive is looked up as cache/modrinth/<sha1>.mrpack, keyed by the SHA-1 of its
  // bytes.
  const std::string sha1 = tess::test::sha1_hex(archive);
  LockPack pack{"proj", "v", "1.0", sha1, ""};
  // Neither pack entry names a project, so ids must come from the cached archive.
  ModsLock lock{1, "1.21.1", {"fabric", "1"}, pack,
                {{"mods/a.jar", "a", 1, std::nullopt, FileOrigin::Pack, std::nullopt, {}, false},
                 {"mods/c.jar", "c", 1, std::nullopt, FileOrigin::Player, "CCCC", {}, false}},
                {}};
  ASSERT_TRUE(save_mods_lock(in.folder / "mods.lock.json", lock));
  // No cached archive: nothing known.
  EXPECT_TRUE(pack_project_ids(in.data, "survie").value().empty());
  // With no cached archive and an empty pack name, the display name is empty.
  EXPECT_EQ(pack_display_name(in.data, pack).value(), "");

  write_file(in.data / "cache" / "modrinth" / (sha1 + ".mrpack"), archive);
  // The project of each file's first address, when it names one.
  EXPECT_EQ(pack_project_ids(in.data, "survie").value(), (std::set<std::string>{"AAAA1111", "DDDD4444"}));
  EXPECT_EQ(pack_display_name(in.data, pack).value(), "Pack");
  pack.name = "Named";
  // A name stored in the lock wins over the archive's name.
  EXPECT_EQ(pack_display_name(in.data, pack).value(), "Named");

  // Once the lock names the pack's projects, they alone count: those of the pack's own entries.
  lock.files[0].project = "FROMLOCK";
  lock.files.push_back({"mods/s.jar", "s", 1, std::nullopt, FileOrigin::Studio, "STUDIO", {}, false});
  lock.files.push_back({"mods/e.jar", "e", 1, std::nullopt, FileOrigin::Pack, "ALSOPACK", {}, false});
  ASSERT_TRUE(save_mods_lock(in.folder / "mods.lock.json", lock));
  // The Studio and Player entries are left out: only Pack entries are counted.
  EXPECT_EQ(pack_project_ids(in.data, "survie").value(), (std::set<std::string>{"ALSOPACK", "FROMLOCK"}));
}

}  // namespace
}  // namespace tess::mods

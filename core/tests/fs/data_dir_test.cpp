/*
 * Tests the data directory. It covers the default location taken from the environment and how
 * prepare_data_dir closes the folder to other users and clears interrupted writes. It also covers
 * the fixed layout of files under it and how identifiers and pack paths are checked before they
 * become paths. Builders that take an identifier return a Result and refuse anything that is not
 * one plain name. is_instance_own_file keeps a pack from writing over the instance's own records
 * under any spelling. installed_java_executable reports a runtime only when a non-blank marker and
 * a regular executable file are both in place.
 */
#include "fs/data_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fs/read_file.hpp"
#include "fs/write_atomic.hpp"
#include "support/other_writer.hpp"
#include "support/temp_dir.hpp"

namespace tess::fs {
namespace {

namespace stdfs = std::filesystem;
using stdfs::perms;

// Mode expected for files inside the data folder after preparation: read and write for the owner
// only.
constexpr perms owner_rw = perms::owner_read | perms::owner_write;

// symlink_status reads a link itself rather than its target, so a link is never mistaken for the
// file it leads to.
perms mode_of(const stdfs::path& p) { return stdfs::symlink_status(p).permissions(); }

// Builds a fake environment that answers only HOME and XDG_DATA_HOME, so results do not depend on
// the real user's variables.
platform::EnvLookup env_with(std::optional<std::string> home, std::optional<std::string> data_home) {
  return [=](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home;
    if (name == "XDG_DATA_HOME") return data_home;
    return std::nullopt;
  };
}

TEST(DataDir, LivesInTheDataHome) {
  EXPECT_EQ(default_data_dir(env_with("/home/u", std::nullopt)), stdfs::path("/home/u/.local/share/TessLauncher"));
  // A set XDG_DATA_HOME wins over HOME. With HOME unset, an empty XDG_DATA_HOME yields no
  // directory either, so an empty value is not used as a base.
  EXPECT_EQ(default_data_dir(env_with("/home/u", "/xdg")), stdfs::path("/xdg/TessLauncher"));
  EXPECT_EQ(default_data_dir(env_with(std::nullopt, std::nullopt)), std::nullopt);
  EXPECT_EQ(default_data_dir(env_with(std::nullopt, "")), std::nullopt);
}

TEST(DataDir, WorksUnderAFolderWhoseNameIsNotAscii) {
  test::TempDir tmp;
  // Mixes accented Latin and CJK letters so the path's round trip through a narrow string is
  // exercised end to end.
  const stdfs::path home = tmp / "Zoë Ångström 数据";
  std::optional<stdfs::path> data = default_data_dir(env_with(home.string(), std::nullopt));
  ASSERT_TRUE(data);
  ASSERT_TRUE(write_atomic(config_file(*data), "{}"));
  Result<stdfs::path> record = instance_record_file(*data, "skyfall");
  ASSERT_TRUE(record);
  ASSERT_TRUE(write_atomic(*record, "{\"minecraft\":\"1.21.4\"}"));
  // Reads back through the literal path, proving the builders wrote exactly where the layout says.
  EXPECT_EQ(read_file(home / ".local/share/TessLauncher/config.json").value(), "{}");
  EXPECT_EQ(read_file(home / ".local/share/TessLauncher/instances/skyfall/instance.json").value(),
            "{\"minecraft\":\"1.21.4\"}");
}

TEST(DataDir, PreparingItMakesItPrivateAndRemovesInterruptedWrites) {
  test::TempDir tmp;

  const stdfs::path fresh = tmp / "new" / "TessLauncher";
  // A directory whose parents do not exist yet is created whole, with mode 0700.
  ASSERT_TRUE(prepare_data_dir(fresh));
  EXPECT_EQ(mode_of(fresh), perms::owner_all);

  // A data directory left readable to everyone by an earlier version.
  const stdfs::path data = tmp / "TessLauncher";
  stdfs::create_directories(data / "instances");
  const stdfs::path outside = tmp / "outside.json";
  // Files start readable by everyone, including one outside the folder that is reached only
  // through a link.
  for (const stdfs::path& file : {data / "accounts.json", data / "secrets.bin", outside}) {
    std::ofstream(file) << "x";
    stdfs::permissions(file, perms(0644));
  }
  stdfs::permissions(data, perms(0755));
  stdfs::permissions(data / "instances", perms(0755));
  stdfs::create_symlink(outside, data / "linked.json");
  // The helper leaves behind the temporary file that a writer killed mid-write would leave next to
  // config.json, and preparation must delete it.
  const stdfs::path stale = test::leftover_of_killed_writer(data / "config.json");
  // A .part file that is not the writer's leftover must survive, so only those leftovers are
  // removed.
  std::ofstream(data / "notes.part") << "kept";

  ASSERT_TRUE(prepare_data_dir(data));
  EXPECT_EQ(mode_of(data), perms::owner_all);
  EXPECT_EQ(mode_of(data / "accounts.json"), owner_rw);
  EXPECT_EQ(mode_of(data / "secrets.bin"), owner_rw);
  EXPECT_EQ(mode_of(outside), perms(0644));  // reached through a link: not the launcher's to change
  EXPECT_EQ(mode_of(data / "instances"), perms(0755));  // unreachable for others through the data folder
  EXPECT_FALSE(stdfs::exists(stale));
  EXPECT_TRUE(stdfs::exists(data / "notes.part"));
}

// The data moved to another disk, with a link in its place, and a file there with another name elsewhere.
TEST(DataDir, ALinkedDataFolderOfThePlayersIsClosedAndAHardLinkedFileKeepsItsRights) {
  test::TempDir tmp;
  const stdfs::path moved = tmp / "disque" / "TessLauncher";
  const stdfs::path shared = tmp / "Documents" / "partage.txt";
  stdfs::create_directories(moved / "instances");
  stdfs::create_directories(shared.parent_path());
  std::ofstream(shared) << "x";
  // The hard link gives one file a second name. Changing its mode through the data folder would
  // change it under the other name too, so it must stay 0644.
  stdfs::create_hard_link(shared, moved / "partage.txt");
  std::ofstream(moved / "accounts.json") << "x";
  for (const stdfs::path& file : {shared, moved / "accounts.json"}) stdfs::permissions(file, perms(0644));
  stdfs::permissions(moved, perms(0755));
  const stdfs::path data = tmp / "TessLauncher";
  // The data path is a link to the moved folder: preparation follows it and closes the target.
  stdfs::create_directory_symlink(moved, data);

  ASSERT_TRUE(prepare_data_dir(data));
  EXPECT_EQ(mode_of(moved), perms::owner_all);
  EXPECT_EQ(mode_of(moved / "accounts.json"), owner_rw);
  EXPECT_EQ(mode_of(shared), perms(0644));
}

TEST(DataDir, AFileWhereTheDataFolderShouldBeIsAnError) {
  test::TempDir tmp;
  std::ofstream(tmp / "TessLauncher") << "x";
  // A component of the path is a regular file, so the directory cannot be created and an Io error
  // is returned.
  Status prepared = prepare_data_dir(tmp / "TessLauncher" / "inner");
  ASSERT_FALSE(prepared);
  EXPECT_TRUE(prepared.error().is<error::Io>());
}

TEST(DataDir, LayoutPaths) {
  const stdfs::path d = "/data";
  EXPECT_EQ(config_file(d), "/data/config.json");
  EXPECT_EQ(accounts_file(d), "/data/accounts.json");
  EXPECT_EQ(secrets_file(d), "/data/secrets.bin");
  EXPECT_EQ(running_file(d), "/data/running.json");
  EXPECT_EQ(modes_cache_file(d), "/data/cache/modes.json");
  EXPECT_EQ(art_cache_dir(d), "/data/cache/art");
  EXPECT_EQ(modrinth_cache_dir(d), "/data/cache/modrinth");
  EXPECT_EQ(shared_options_file(d), "/data/shared/options.txt");
  EXPECT_EQ(java_runtimes_dir(d), "/data/shared/java");
  EXPECT_EQ(assets_dir(d), "/data/shared/assets");
  EXPECT_EQ(libraries_dir(d), "/data/shared/libraries");
  EXPECT_EQ(versions_dir(d), "/data/shared/versions");
  EXPECT_EQ(instances_dir(d), "/data/instances");
  // Builders that take an identifier return a Result, hence value(); the fixed files need only the
  // root.
  EXPECT_EQ(java_runtime_dir(d, "java-runtime-delta").value(), "/data/shared/java/java-runtime-delta");
  EXPECT_EQ(version_dir(d, "1.21.4").value(), "/data/shared/versions/1.21.4");
  EXPECT_EQ(version_json_file(d, "1.21.4").value(), "/data/shared/versions/1.21.4/1.21.4.json");
  // Version files sit in the version's folder and are named after the version itself.
  EXPECT_EQ(client_jar_file(d, "1.21.4").value(), "/data/shared/versions/1.21.4/1.21.4.jar");
  EXPECT_EQ(instance_dir(d, "skyfall").value(), "/data/instances/skyfall");
  EXPECT_EQ(instance_record_file(d, "skyfall").value(), "/data/instances/skyfall/instance.json");
  EXPECT_EQ(instance_mods_dir(d, "skyfall").value(), "/data/instances/skyfall/mods");
  EXPECT_EQ(player_mods_file(d, "skyfall").value(), "/data/instances/skyfall/mods.json");
  EXPECT_EQ(mods_lock_file(d, "skyfall").value(), "/data/instances/skyfall/mods.lock.json");
  EXPECT_EQ(mods_pending_file(d, "skyfall").value(), "/data/instances/skyfall/mods.pending");
}

// Paths from a pack are checked against the launcher's own files of the instance in every spelling that
// one of the file systems the launcher runs on would take for them.
TEST(DataDir, TheInstancesOwnFilesAreKnownInAnySpelling) {
  // Each spelling must match. These include case changes, a leading './', trailing dots and spaces
  // that some file systems drop, a path that treats the file as a folder, and 8.3 short names
  // formed from the start of the name with a tilde number.
  for (std::string_view own : {"mods.json", "MODS.JSON", "./Instance.Json", "mods.lock.json.", "mods.pending ",
                               "mods.json. . .", "mods.json/x.txt", "MODS~1.JSO", "mods~12.jso.", "MO1A2B~1.JSO",
                               "INSTAN~1.JSO", "MODSLO~1.JSO", "MODS~2.PEN",
                               // Letters outside ASCII that a volume's case folding takes for ASCII ones.
                               "mod\u017f.json", "mods.loc\u212a.json", "\u0131nstance.json", "in\ufb06ance.json",
                               "mods\u200b.json", "MOD\u017f.JSON. ", "\ufeffmods.pending"}) {
    EXPECT_TRUE(is_instance_own_file(own)) << own;
  }
  // Only a name at the instance root counts. A pack file stays plain if its name is in a
  // subfolder, has a backup suffix, a leading dot, another short-name extension or a bad tilde
  // part, or if its accented letters fold to no owned name.
  for (std::string_view other : {"config/mods.json", "mods/mods.json", "mods", "options.txt", "mods.json.bak",
                                 ".mods.json", "mods_json", "MODS~1.TXT", "CONFIG~1.JSO", "MODS~X.JSO", "MODSPENDIN~1.PEN",
                                 "MODS~.JSO", "r\u00e9sum\u00e9.txt", "mod\u00e8les", "\u00e9crans.json",
                                 "config/mod\u017f.json"}) {
    EXPECT_FALSE(is_instance_own_file(other)) << other;
  }
}

TEST(DataDir, IdentifiersThatAreNotOneNameAreRefused) {
  const stdfs::path d = "/data";
  // Empty, '.', '..' and anything with a separator are refused by every builder that takes an
  // identifier.
  for (std::string_view bad : {"..", "../config.json", "a/b", "", "."}) {
    EXPECT_FALSE(instance_dir(d, bad)) << bad;
    EXPECT_FALSE(mods_lock_file(d, bad)) << bad;
    EXPECT_FALSE(version_dir(d, bad)) << bad;
    EXPECT_FALSE(client_jar_file(d, bad)) << bad;
    EXPECT_FALSE(java_runtime_dir(d, bad)) << bad;
  }
  // The message names the kind of identifier, here a game version.
  EXPECT_EQ(core_error_display(client_jar_file(d, "../../x").error()),
            "invalid data: game version \"../../x\" is not a plain file name");
}

TEST(DataDir, InstalledJavaNeedsAMarkerWithTextAndTheExecutable) {
  test::TempDir tmp;
  const stdfs::path data = tmp / "data";
  // The host platform decides the executable's name, and the expected 'bin/java' below matches a
  // Unix-like host.
  const platform::Platform linux = platform::host_platform();
  const stdfs::path runtime = data / "shared/java/java-runtime-delta";
  const auto java = [&] { return installed_java_executable(data, "java-runtime-delta", linux); };

  EXPECT_EQ(java(), std::nullopt);  // nothing at all
  stdfs::create_directories(runtime / "bin");
  std::ofstream(runtime / "bin/java") << "#!";
  EXPECT_EQ(java(), std::nullopt);  // no marker
  // A marker holding only white space counts as absent.
  std::ofstream(runtime / ".version") << " \n\t ";
  EXPECT_EQ(java(), std::nullopt);  // marker holding only white space
  std::ofstream(runtime / ".version") << "21.0.5";
  EXPECT_EQ(java(), runtime / "bin/java");
  stdfs::remove(runtime / "bin/java");
  stdfs::create_directory(runtime / "bin/java");
  EXPECT_EQ(java(), std::nullopt);  // not a file
  // The runtime name goes through the identifier check, so '..' yields no executable rather than
  // an error.
  EXPECT_EQ(installed_java_executable(data, "..", linux), std::nullopt);
}

}  // namespace
}  // namespace tess::fs

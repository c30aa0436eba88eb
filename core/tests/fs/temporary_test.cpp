#include "fs/temporary.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/other_writer.hpp"
#include "support/temp_dir.hpp"

namespace tess::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kDigits = "0123456789abcdef0123456789abcdef";

TEST(TemporaryName, IsFreshForEveryWriteAndNamesItsWriter) {
  test::TempDir dir;
  const stdfs::path target = dir / "client.jar";
  const std::string mark = "client.jar.tess-" + std::to_string(::getpid()) + "-";
  std::set<stdfs::path> seen;
  for (int i = 0; i < 50; ++i) {
    const TemporaryName name(target);
    EXPECT_EQ(name.path().parent_path(), dir.path());
    EXPECT_TRUE(name.path().filename().native().starts_with(mark)) << name.path();
    EXPECT_TRUE(is_temporary_name(name.path().filename().native())) << name.path();
    EXPECT_TRUE(seen.insert(name.path()).second);
  }
  const auto with_digits = [](std::string_view before, std::string_view after = ".part") {
    return std::string(before) + std::string(kDigits) + std::string(after);
  };
  for (const std::string& name :
       {with_digits("a.tess-12-345-"), with_digits("a.b.json.tess-4194304-18446744073709551615-")}) {
    EXPECT_TRUE(is_temporary_name(name)) << name;
  }
  const std::string invalid[] = {
      with_digits("notes.txt."),  // a player's own partial file (a browser's, another program's)
      "a.part",
      with_digits(".tess-1-2-"),  // no target
      with_digits("a.tess-1-2-", "0.part"),
      "a.tess-1-2-" + std::string(kDigits).substr(1) + ".part",
      "a.tess-1-2-0123456789ABCDEF0123456789ABCDEF.part",
      with_digits("a.tess-1-"),  // no start time
      with_digits("a.tess--2-"),
      with_digits("a.tess-x-2-"),
      with_digits("a.tess-4294967296-2-"),
      with_digits("a.tess-1-2-", ".part.bak"),
      with_digits("a_tess-1-2-"),
  };
  for (const std::string& name : invalid) EXPECT_FALSE(is_temporary_name(name)) << name;
}

// Only what the launcher left goes: the regular files of writers that have ended, or of this process when
// no writer holds them. A live writer of another process (a launcher still quitting while a new one
// starts) keeps its file until it ends; a player's files, links and folders stay whatever their names.
TEST(RemoveStaleTemporaries, TakesOnlyWhatEndedWritersLeft) {
  test::TempDir dir;
  const stdfs::path killed = test::leftover_of_killed_writer(dir / "lib.jar");
  test::OtherWriter live(dir / "config.json");
  const TemporaryName held(dir / "other.jar");
  stdfs::path dropped;
  {
    const TemporaryName name(dir / "mods.json");
    dropped = name.path();
  }
  const std::string players = "film.mkv." + std::string(kDigits) + ".part";
  for (const stdfs::path& file : {held.path(), dropped, dir / players, dir / "lib.jar", dir / "lib.jar.part"}) {
    std::ofstream(file) << "bytes";
  }
  const stdfs::path linked = test::leftover_of_killed_writer(dir / "link");
  stdfs::remove(linked);
  stdfs::create_symlink(dir / "lib.jar", linked);
  const stdfs::path folder = test::leftover_of_killed_writer(dir / "sub");
  stdfs::remove(folder);
  stdfs::create_directories(folder);
  stdfs::create_directories(dir / "sub");
  const stdfs::path deeper = test::leftover_of_killed_writer(dir / "sub" / "deeper");

  remove_stale_temporaries(dir.path());
  EXPECT_FALSE(stdfs::exists(killed));
  EXPECT_FALSE(stdfs::exists(dropped));
  for (const stdfs::path& kept : {live.path(), held.path(), dir / players, dir / "lib.jar", dir / "lib.jar.part", deeper}) {
    EXPECT_TRUE(stdfs::exists(kept)) << kept;
  }
  EXPECT_TRUE(stdfs::is_symlink(linked));
  EXPECT_TRUE(stdfs::is_directory(folder));

  live.kill();
  remove_stale_temporaries(dir.path());
  EXPECT_FALSE(stdfs::exists(live.path()));

  remove_stale_temporaries(dir / "missing");  // nothing to do, no failure
}

// Where another user owns the folder, whose writers this process may not even see, nothing goes.
TEST(RemoveStaleTemporaries, LeavesAFolderOfAnotherUserAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  test::TempDir dir;
  const stdfs::path killed = test::leftover_of_killed_writer(dir / "lib.jar");
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  remove_stale_temporaries(dir.path());
  EXPECT_TRUE(stdfs::exists(killed));
  ASSERT_EQ(::chown(dir.path().c_str(), 0, 0), 0);
  remove_stale_temporaries(dir.path());
  EXPECT_FALSE(stdfs::exists(killed));
}

}  // namespace
}  // namespace tess::fs

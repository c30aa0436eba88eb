#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fs/private_folder.hpp"
#include "support/temp_dir.hpp"

namespace tess::fs {
namespace {

namespace stdfs = std::filesystem;
using stdfs::perms;

perms mode_of(const stdfs::path& p) { return stdfs::symlink_status(p).permissions(); }

TEST(PrivateFolder, IsMadeOrClosedToOtherUsersWithEverythingInIt) {
  test::TempDir tmp;
  const stdfs::path fresh = tmp / "cache" / "com.tessaly.launcher";
  ASSERT_TRUE(make_private_folder(fresh));
  EXPECT_EQ(mode_of(fresh), perms::owner_all);

  // The web engine's folders as an earlier version left them: open to everyone.
  const stdfs::path folder = tmp / "com.tessaly.launcher";
  const stdfs::path outside = tmp / "elsewhere.txt";
  stdfs::create_directories(folder / "storage" / "deep");
  for (const stdfs::path& file :
       {folder / "hsts-storage.sqlite", folder / "storage" / "deep" / "cookies", outside}) {
    std::ofstream(file) << "x";
    stdfs::permissions(file, perms(0644));
  }
  stdfs::permissions(folder / "hsts-storage.sqlite", perms(0664));
  for (const stdfs::path& dir : {folder, folder / "storage", folder / "storage" / "deep"}) {
    stdfs::permissions(dir, perms(0755));
  }
  stdfs::create_symlink(outside, folder / "link");
  stdfs::create_directory_symlink(tmp.path(), folder / "up");

  ASSERT_TRUE(make_private_folder(folder));
  EXPECT_EQ(mode_of(folder), perms::owner_all);
  EXPECT_EQ(mode_of(folder / "storage"), perms::owner_all);
  EXPECT_EQ(mode_of(folder / "storage" / "deep"), perms::owner_all);
  EXPECT_EQ(mode_of(folder / "hsts-storage.sqlite"), perms::owner_read | perms::owner_write);
  EXPECT_EQ(mode_of(folder / "storage" / "deep" / "cookies"), perms::owner_read | perms::owner_write);
  EXPECT_EQ(mode_of(outside), perms(0644));  // reached only through links, which are not followed
  EXPECT_TRUE(stdfs::is_symlink(folder / "link"));
}

// A player who moved the data to another disk left a link in its place: the folder it leads to is the
// launcher's too, closed once like the folder itself.
TEST(PrivateFolder, ALinkInItsPlaceClosesThePlayersFolderItLeadsToOnce) {
  test::TempDir tmp;
  const stdfs::path moved = tmp / "disque" / "com.tessaly.launcher";
  stdfs::create_directories(moved / "logs");
  std::ofstream(moved / "logs" / "Tessaly.log") << "x";
  stdfs::permissions(moved / "logs" / "Tessaly.log", perms(0644));
  stdfs::permissions(moved / "logs", perms(0755));
  stdfs::permissions(moved, perms(0755));
  const stdfs::path folder = tmp / "data" / "com.tessaly.launcher";
  stdfs::create_directories(folder.parent_path());
  stdfs::create_directory_symlink(moved, folder);

  ASSERT_TRUE(make_private_folder(folder));
  EXPECT_TRUE(stdfs::is_symlink(folder));
  EXPECT_EQ(mode_of(moved), perms::owner_all);
  EXPECT_EQ(mode_of(moved / "logs"), perms::owner_all);
  EXPECT_EQ(mode_of(moved / "logs" / "Tessaly.log"), perms::owner_read | perms::owner_write);

  // Once closed, later starts do not walk it again.
  std::ofstream(moved / "logs" / "later.log") << "x";
  stdfs::permissions(moved / "logs" / "later.log", perms(0644));
  ASSERT_TRUE(make_private_folder(folder));
  EXPECT_EQ(mode_of(moved / "logs" / "later.log"), perms(0644));
}

// Where the link leads to a folder of another user, nothing of it is the launcher's to change.
TEST(PrivateFolder, ALinkToAFolderOfAnotherUserLeavesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  test::TempDir tmp;
  const stdfs::path theirs = tmp / "theirs";
  stdfs::create_directories(theirs);
  stdfs::permissions(theirs, perms(0755));
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  stdfs::create_directory_symlink(theirs, tmp / "com.tessaly.launcher");
  ASSERT_TRUE(make_private_folder(tmp / "com.tessaly.launcher"));
  EXPECT_EQ(mode_of(theirs), perms(0755));
}

// The rights of a file are those of every name it has: one with other names (hard links), elsewhere on
// the disk, keeps its rights.
TEST(PrivateFolder, AFileWithOtherNamesKeepsItsRights) {
  test::TempDir tmp;
  const stdfs::path shared = tmp / "Documents" / "partage.txt";
  stdfs::create_directories(shared.parent_path());
  std::ofstream(shared) << "x";
  stdfs::permissions(shared, perms(0644));
  const stdfs::path folder = tmp / "com.tessaly.launcher";
  stdfs::create_directories(folder);
  stdfs::permissions(folder, perms(0755));
  stdfs::create_hard_link(shared, folder / "partage.txt");
  std::ofstream(folder / "own.txt") << "x";
  stdfs::permissions(folder / "own.txt", perms(0644));

  ASSERT_TRUE(make_private_folder(folder));
  EXPECT_EQ(mode_of(folder), perms::owner_all);
  EXPECT_EQ(mode_of(shared), perms(0644));
  EXPECT_EQ(mode_of(folder / "own.txt"), perms::owner_read | perms::owner_write);
}

TEST(PrivateFolder, ThatCannotBeMadeIsAnError) {
  test::TempDir tmp;
  std::ofstream(tmp / "file") << "x";
  const auto made = make_private_folder(tmp / "file" / "below");
  ASSERT_FALSE(made);
  EXPECT_STREQ(error_code(made.error()), "io");
}

}  // namespace
}  // namespace tess::fs

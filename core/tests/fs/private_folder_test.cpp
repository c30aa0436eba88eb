#include <gtest/gtest.h>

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

TEST(PrivateFolder, ThatCannotBeMadeIsAnError) {
  test::TempDir tmp;
  std::ofstream(tmp / "file") << "x";
  const auto made = make_private_folder(tmp / "file" / "below");
  ASSERT_FALSE(made);
  EXPECT_STREQ(error_code(made.error()), "io");
}

}  // namespace
}  // namespace tess::fs

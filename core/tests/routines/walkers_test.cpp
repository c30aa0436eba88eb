/*
 * Tests the folder walkers. A FolderWalker is opened on a folder, and next_mod_file_name,
 * next_subdirectory and next_entry_name each pull the next matching entry from it until they
 * return nullopt. sum_dir_entry_sizes totals a whole tree. Entries are built in a temporary
 * folder, and results are sorted before they are compared, so directory order cannot change the
 * outcome.
 */
#include "routines/walkers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tess::routines {
namespace {

namespace stdfs = std::filesystem;

// Creates any missing parent folders first, then writes size bytes of 'x'; a size of 0 leaves an
// empty file.
void touch(const stdfs::path& p, std::size_t size = 0) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

// Calls next until it yields nullopt, then sorts what it collected.
template <class T, class Next>
std::vector<T> drain(Next next) {
  std::vector<T> out;
  while (std::optional<T> item = next()) out.push_back(std::move(*item));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Walkers, ModFileNamesAreRegularFilesWithTheRightEnding) {
  test::TempDir dir;
  const stdfs::path mods = dir / "mods";
  touch(mods / "sodium.jar");
  touch(mods / "iris.jar.disabled");
  touch(mods / "élytre.jar");
  touch(mods / "README.txt");
  touch(mods / "UPPER.JAR");
  touch(mods / "half.jar.DISABLED");
  touch(mods / "archive.jar.bak");
  stdfs::create_directories(mods / "folder.jar");
  touch(dir / "elsewhere.bin");
  stdfs::create_symlink(dir / "elsewhere.bin", mods / "linked.jar");
  stdfs::create_symlink(dir / "missing", mods / "dangling.jar");

  // Only entries that resolve to regular files and end exactly in ".jar" or ".jar.disabled", case
  // included, are expected. linked.jar counts through its link, but the dangling link and the
  // folder named folder.jar do not.
  FolderWalker walker(mods);
  EXPECT_EQ(drain<std::string>([&] { return next_mod_file_name(walker); }),
            (std::vector<std::string>{"iris.jar.disabled", "linked.jar", "sodium.jar", "élytre.jar"}));
  // A drained walker keeps answering nullopt on every later call.
  EXPECT_EQ(next_mod_file_name(walker), std::nullopt);  // exhausted stays exhausted
  EXPECT_EQ(next_mod_file_name(walker), std::nullopt);
}

TEST(Walkers, SubdirectoriesAndEntryNames) {
  test::TempDir dir;
  stdfs::create_directories(dir / "instances" / "a");
  stdfs::create_directories(dir / "instances" / "été");
  touch(dir / "instances" / "file");
  stdfs::create_symlink(dir / "instances" / "a", dir / "instances" / "link");

  FolderWalker subdirs(dir / "instances");
  // A link to a folder counts as a subdirectory, and the walker yields full paths, not names.
  EXPECT_EQ(drain<stdfs::path>([&] { return next_subdirectory(subdirs); }),
            (std::vector<stdfs::path>{dir / "instances" / "a", dir / "instances" / "link", dir / "instances" / "été"}));

  FolderWalker names(dir / "instances");
  // Yields the names of files, folders and links alike, leaving out only the entry equal to the
  // second argument.
  EXPECT_EQ(drain<std::string>([&] { return next_entry_name(names, "été"); }),
            (std::vector<std::string>{"a", "file", "link"}));

  FolderWalker missing(dir / "nope");
  // A folder that does not exist ends the walk at once instead of failing.
  EXPECT_EQ(next_entry_name(missing, ""), std::nullopt);
}

TEST(Walkers, NamesThatAreNotUtf8AreSkippedWithAWarning) {
  test::TempDir dir;
  touch(dir / "mods" / "good.jar");
  touch(dir / "mods" / "bad\xff.jar");
  touch(dir / "mods" / "overlong\xc0\xaf.jar");

  test::LogCapture capture;
  FolderWalker walker(dir / "mods");
  EXPECT_EQ(drain<std::string>([&] { return next_mod_file_name(walker); }), std::vector<std::string>{"good.jar"});
  // Each bad name gives its own warning on the "tess_core::fs" target, with the folder in a field.
  std::vector<log::Event> warnings = capture.events(log::Level::Warn, "tess_core::fs");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].message, "skipping a file name that is not UTF-8");
  EXPECT_EQ(*warnings[0].field("folder"), (dir / "mods").native());
}

TEST(Walkers, FolderSizesCountLinksAsThemselves) {
  test::TempDir dir;
  const stdfs::path pack = dir / "pack";
  touch(pack / "pack.mcmeta", 100);
  touch(pack / "assets" / "minecraft" / "a.png", 1000);
  touch(pack / "assets" / "b.png", 20);
  touch(dir / "big" / "huge.bin", 50000);
  stdfs::create_directory_symlink(dir / "big", pack / "to-big");  // counts the link's own size only
  // The link's own size is taken as the length of its target path.
  const std::uint64_t link_size = (dir / "big").native().size();

  // 100 + 1000 + 20 bytes of files plus the link itself; the 50000 bytes behind the link are not
  // counted.
  EXPECT_EQ(sum_dir_entry_sizes(pack), 100 + 1000 + 20 + link_size);
  EXPECT_EQ(sum_dir_entry_sizes(dir / "nope"), 0u);
}

}  // namespace
}  // namespace tess::routines

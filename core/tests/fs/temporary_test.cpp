#include "fs/temporary.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_dir.hpp"

namespace tess::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(TemporaryName, IsFreshForEveryWriteAndRecognisable) {
  test::TempDir dir;
  const stdfs::path target = dir / "client.jar";
  std::set<stdfs::path> seen;
  for (int i = 0; i < 50; ++i) {
    const TemporaryName name(target);
    EXPECT_EQ(name.path().parent_path(), dir.path());
    EXPECT_TRUE(name.path().filename().native().starts_with("client.jar."));
    EXPECT_TRUE(is_temporary_name(name.path().filename().native())) << name.path();
    EXPECT_TRUE(seen.insert(name.path()).second);
  }
  for (const char* name : {"a.0123456789abcdef0123456789abcdef.part", "a.b.json.ffffffffffffffffffffffffffffffff.part"}) {
    EXPECT_TRUE(is_temporary_name(name)) << name;
  }
  for (const char* name : {"a.part", ".0123456789abcdef0123456789abcdef.part", "a.0123456789abcdef0123456789abcde.part",
                           "a.0123456789ABCDEF0123456789ABCDEF.part", "a.0123456789abcdef0123456789abcdefg.part",
                           "a_0123456789abcdef0123456789abcdef.part", "a.0123456789abcdef0123456789abcdef.part.bak"}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

TEST(RemoveStaleTemporaries, TakesLeftoversAndNothingAWriterHolds) {
  test::TempDir dir;
  const std::string stale = "lib.jar.0123456789abcdef0123456789abcdef.part";
  const TemporaryName held(dir / "other.jar");
  for (const stdfs::path& file : {dir / stale, held.path(), dir / "lib.jar", dir / "lib.jar.part"}) {
    std::ofstream(file) << "bytes";
  }
  stdfs::create_directories(dir / "sub.0123456789abcdef0123456789abcdef.part");
  stdfs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / stale) << "deeper";
  stdfs::create_symlink(dir / "lib.jar", dir / "link.0123456789abcdef0123456789abcdef.part");

  remove_stale_temporaries(dir.path());
  EXPECT_FALSE(stdfs::exists(dir / stale));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "link.0123456789abcdef0123456789abcdef.part")));
  EXPECT_TRUE(stdfs::exists(dir / "lib.jar"));  // what the link led to
  EXPECT_TRUE(stdfs::exists(held.path()));
  EXPECT_TRUE(stdfs::exists(dir / "lib.jar.part"));
  EXPECT_TRUE(stdfs::is_directory(dir / "sub.0123456789abcdef0123456789abcdef.part"));
  EXPECT_TRUE(stdfs::exists(dir / "sub" / stale));

  remove_stale_temporaries(dir / "missing");  // nothing to do, no failure
}

}  // namespace
}  // namespace tess::fs

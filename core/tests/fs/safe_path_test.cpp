/*
 * Tests two guards that turn names from outside into paths. check_path_component accepts exactly
 * one plain file name. confined_join appends a relative path to a root and refuses any result
 * outside that root. It normalises './' and doubled separators and accepts a root that does not
 * exist yet. It also resolves links along the way, so a link that stays inside passes and one that
 * leaves is refused, even if its target is missing. Refusals are invalid_data, while a link loop
 * is reported as io.
 */
#include "fs/safe_path.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tess::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(CheckPathComponent, AcceptsOnlyOnePlainName) {
  // A leading dot and letters outside ASCII are allowed; only the names '.' and '..' themselves
  // are refused.
  for (std::string_view ok : {"skyfall", "1.21.4", "java-runtime-delta", "fabric-loader-0.16.9-1.21.4", "été", ".hidden"}) {
    EXPECT_TRUE(check_path_component(ok, "mode id")) << ok;
  }
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded NUL, which a plain char pointer would cut short. Both kinds
  // of separator and control characters, DEL included, must fail.
  for (std::string_view bad : {""sv, "."sv, ".."sv, "a/b"sv, "/abs"sv, "a\\b"sv, "nul\0x"sv, "tab\tx"sv, "line\n"sv, "del\x7f"sv}) {
    Status s = check_path_component(bad, "mode id");
    ASSERT_FALSE(s) << bad;
    EXPECT_STREQ(error_code(s.error()), "invalid_data");
  }
  EXPECT_EQ(core_error_display(check_path_component("../x", "mode id").error()),
            "invalid data: mode id \"../x\" is not a plain file name");
}

TEST(ConfinedJoin, RefusesAbsoluteParentAndEmptyPaths) {
  test::TempDir dir;
  // 'a/..' is refused though it would land on the root itself, because any '..' component fails,
  // as the message below states. Empty and '.' would name the root itself.
  for (const char* bad : {"/etc/passwd", "../x", "a/../../x", "a/..", "", ".", "./", "a/b/../../.."}) {
    Result<stdfs::path> r = confined_join(dir.path(), bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_STREQ(error_code(r.error()), "invalid_data") << bad;
  }
  EXPECT_EQ(core_error_display(confined_join(dir.path(), "../x").error()),
            "invalid data: unsafe path \"../x\": \"..\" is not allowed");
}

TEST(ConfinedJoin, JoinsPlainRelativePaths) {
  test::TempDir dir;
  const struct {
    const char* rel;
    const char* joined;
  } cases[] = {
      {"com/example/lib/1.0/lib-1.0.jar", "com/example/lib/1.0/lib-1.0.jar"},
      {"./mods/a.jar", "mods/a.jar"},
      {"config//a.toml", "config/a.toml"},
      {"objects/ab/abcdef", "objects/ab/abcdef"},
      {"ressources/été.png", "ressources/été.png"},
  };
  for (const auto& c : cases) {
    Result<stdfs::path> r = confined_join(dir.path(), c.rel);
    ASSERT_TRUE(r) << c.rel << ": " << core_error_debug(r.error());
    EXPECT_EQ(*r, dir.path() / c.joined);
  }
  // the root need not exist yet: nothing has been installed there
  Result<stdfs::path> fresh = confined_join(dir / "libraries", "org/lwjgl/lwjgl.jar");
  ASSERT_TRUE(fresh) << core_error_debug(fresh.error());
  EXPECT_EQ(*fresh, dir / "libraries" / "org/lwjgl/lwjgl.jar");
}

TEST(ConfinedJoin, FollowsLinksAndRefusesThoseThatLeave) {
  test::TempDir dir;
  test::TempDir outside;
  const stdfs::path root = dir / "root";
  stdfs::create_directories(root / "real" / "deep");
  // Relative link targets resolve from the link's own folder, so '../..' placed in root/real
  // climbs above root.
  stdfs::create_symlink("real", root / "inner");                 // stays inside
  stdfs::create_symlink(outside.path(), root / "abs_out");      // leaves, absolute
  stdfs::create_symlink("../..", root / "real" / "up");          // leaves, relative
  stdfs::create_symlink(outside / "nothing-yet", root / "dangling_out");  // leaves, target missing
  stdfs::create_symlink("inner/deep", root / "chain");           // link to a link, inside
  stdfs::create_symlink("abs_out", root / "chain_out");          // link to a link that leaves
  stdfs::create_symlink("loop_b", root / "loop_a");
  stdfs::create_symlink("loop_a", root / "loop_b");

  // The returned path keeps the link names as given, not their targets. 'real/deep/new/x' passes
  // although 'new' does not exist yet.
  for (const char* ok : {"inner/deep/x.jar", "chain/x.jar", "real/deep/new/x", "inner"}) {
    Result<stdfs::path> r = confined_join(root, ok);
    ASSERT_TRUE(r) << ok << ": " << core_error_debug(r.error());
    EXPECT_EQ(*r, root / ok);
  }
  // 'inner/up/x' leaves through two links in a row: inner leads to real, then up climbs two
  // levels. dangling_out leaves even though its target is missing.
  for (const char* bad : {"abs_out/x.jar", "real/up/x", "dangling_out", "chain_out/a/b", "inner/up/x"}) {
    Result<stdfs::path> r = confined_join(root, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_STREQ(error_code(r.error()), "invalid_data") << bad;
  }
  // A loop cannot be resolved, so it is reported as an io error rather than invalid_data.
  Result<stdfs::path> loop = confined_join(root, "loop_a/x");
  ASSERT_FALSE(loop);
  EXPECT_STREQ(error_code(loop.error()), "io");
}

TEST(ConfinedJoin, RootThatIsALinkIsResolvedFirst) {
  test::TempDir dir;
  stdfs::create_directories(dir / "store" / "libs");
  // The root link is resolved first, so a link inside that points back into the store stays within
  // bounds, and the result is still given under the root link's name.
  stdfs::create_symlink(dir / "store", dir / "root");
  stdfs::create_symlink("../libs", dir / "store" / "libs" / "self");  // back to libs, inside the store
  Result<stdfs::path> r = confined_join(dir / "root", "libs/self/a.jar");
  ASSERT_TRUE(r) << core_error_debug(r.error());
  EXPECT_EQ(*r, dir / "root" / "libs/self/a.jar");
}

}  // namespace
}  // namespace tess::fs

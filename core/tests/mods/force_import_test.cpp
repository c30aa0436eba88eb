#include "mods/force_import.hpp"

#include <gtest/gtest.h>

#include "support.hpp"
#include "support/temp_dir.hpp"

namespace tess::mods {
namespace {

using test::read_file;
using test::write_file;
namespace stdfs = std::filesystem;

struct ImportRig {
  tess::test::TempDir dir;
  stdfs::path data = dir / "TessLauncher";
  stdfs::path source = dir / "autre lanceur" / "mods";
  stdfs::path target = data / "instances" / "survie" / "mods";
  std::vector<stdfs::path> offered{dir / "autre lanceur" / "." / "mods"};

  Result<std::vector<std::string>> copy(const std::vector<std::string>& paths) {
    return copy_mod_jars(data, "survie", paths, offered);
  }
  std::string from(const std::string& name) const { return (source / name).string(); }
};

TEST(ForceImport, CopiesOfferedJarsEnabledAndNeverOverAnExistingFile) {
  ImportRig rig;
  write_file(rig.source / "a.jar", "A");
  write_file(rig.source / "b.jar.disabled", "B");
  write_file(rig.source / "c.jar", "new C");
  write_file(rig.target / "c.jar", "old C");

  auto copied = rig.copy({rig.from("a.jar"), rig.from("b.jar.disabled"), rig.from("c.jar"), rig.source.string() + "/"});
  ASSERT_TRUE(copied) << core_error_display(copied.error());
  EXPECT_EQ(*copied, (std::vector<std::string>{"a.jar", "b.jar"}));
  EXPECT_EQ(read_file(rig.target / "a.jar"), "A");
  EXPECT_EQ(read_file(rig.target / "b.jar"), "B");
  EXPECT_EQ(read_file(rig.target / "c.jar"), "old C");
  EXPECT_FALSE(stdfs::exists(rig.target / "a.jar.part"));
}

TEST(ForceImport, StopsAtAPathThatIsNoOfferedJarKeepingEarlierCopies) {
  ImportRig rig;
  write_file(rig.source / "a.jar", "A");
  write_file(rig.source / "notes.txt", "N");
  write_file(rig.dir / "elsewhere" / "x.jar", "X");
  stdfs::create_directories(rig.source / "folder.jar");
  stdfs::create_symlink(rig.dir / "elsewhere" / "x.jar", rig.source / "link.jar");

  auto not_found = rig.copy({rig.from("a.jar"), rig.from("folder.jar"), rig.from("b.jar")});
  ASSERT_FALSE(not_found);
  EXPECT_EQ(core_error_display(not_found.error()), "io error at " + rig.from("folder.jar") + ": jar not found");
  EXPECT_EQ(read_file(rig.target / "a.jar"), "A");

  for (const auto& path : {rig.from("notes.txt"), (rig.dir / "elsewhere" / "x.jar").string(), rig.from("link.jar"),
                           (rig.source / ".." / ".." / "elsewhere" / "x.jar").string()}) {
    auto refused = rig.copy({path});
    ASSERT_FALSE(refused) << path;
    EXPECT_TRUE(refused.error().is<error::InvalidData>()) << path;
  }
  EXPECT_FALSE(stdfs::exists(rig.target / "x.jar"));
  EXPECT_FALSE(stdfs::exists(rig.target / "notes.txt"));
}

}  // namespace
}  // namespace tess::mods

/*
 * Tests the walk over a launcher data folder's instances directory: next_own_instance_source
 * yields a GameFolder for each catalog mode, in catalog order, that has a real folder under
 * instances, passing over the current mode, modes with no folder, a plain file and the `..` id,
 * while a directory symlink counts as a folder. The walker keeps its position between calls and
 * yields nullopt once done.
 */
#include "routines/own_instances.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_dir.hpp"

namespace tess::routines {
namespace {

namespace stdfs = std::filesystem;

modes::GameMode mode(std::string id, std::string name) {
  modes::GameMode m;
  m.id = std::move(id);
  m.name = std::move(name);
  return m;
}

TEST(OwnInstances, OtherModesWithAnInstanceFolderInCatalogOrder) {
  test::TempDir dir;
  // Accented, non-ASCII path parts check that such paths survive the walk.
  const stdfs::path data = dir / "Données été" / "TessLauncher";
  const stdfs::path instances = data / "instances";
  // The `...` folder matches no catalog id, so it shows that folders are found only through the
  // catalog.
  for (const char* id : {"zeta", "alpha", "current", "..."}) stdfs::create_directories(instances / id);
  std::ofstream(instances / "file-only") << "not a folder";
  stdfs::create_directories(dir / "elsewhere");
  stdfs::create_directory_symlink(dir / "elsewhere", instances / "linked");

  const std::vector<modes::GameMode> catalog{
      mode("zeta", "Zêta"),      mode("current", "Actuel"),  mode("never", "Jamais installé"),
      mode("file-only", "File"), mode("..", "Parent"),        mode("linked", "Lié"),
      mode("alpha", "Alpha")};
  OwnInstanceWalker walker(data, catalog, "current");
  std::vector<GameFolder> found;
  while (std::optional<GameFolder> folder = next_own_instance_source(walker)) found.push_back(std::move(*folder));

  const std::vector<GameFolder> expected{{"Tessaly", instances / "zeta", "Zêta"},
                                         {"Tessaly", instances / "linked", "Lié"},
                                         {"Tessaly", instances / "alpha", "Alpha"}};
  EXPECT_EQ(found, expected);
  EXPECT_EQ(next_own_instance_source(walker), std::nullopt);  // stays exhausted
}

TEST(OwnInstances, NoInstancesFolderGivesNothing) {
  test::TempDir dir;
  const std::vector<modes::GameMode> catalog{mode("a", "A"), mode("b", "B")};
  // A data folder with no instances directory yields nothing on the first call.
  OwnInstanceWalker walker(dir / "missing", catalog, "a");
  EXPECT_EQ(next_own_instance_source(walker), std::nullopt);
}

}  // namespace
}  // namespace tess::routines

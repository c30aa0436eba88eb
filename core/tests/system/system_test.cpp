/*
 * Tests the known-folders lookup against a stubbed environment, and the free-space query on a
 * temporary folder, including paths that do not exist yet.
 */
#include <gtest/gtest.h>

#include "system/free_space.hpp"
#include "system/known_folders.hpp"
#include "support/temp_dir.hpp"

namespace tess::system {
namespace {

// Builds an environment lookup that answers only HOME and XDG_DATA_HOME, each with its given value
// or unset when that value is nullopt; every other name is unset.
platform::EnvLookup env_of(std::optional<std::string> home, std::optional<std::string> data_home) {
  return [=](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home;
    if (name == "XDG_DATA_HOME") return data_home;
    return std::nullopt;
  };
}

TEST(KnownFolders, DataHomeServesRoamingAndLocal) {
  // With HOME set and no XDG variable, the data folder falls back to HOME/.local/share.
  KnownFolders f = known_folders(env_of("/home/zoé", std::nullopt));
  EXPECT_EQ(f.roaming, std::filesystem::path("/home/zoé/.local/share"));
  EXPECT_EQ(f.local, f.roaming);
  EXPECT_EQ(f.roaming_for_imports, f.roaming);
  EXPECT_EQ(f.profile, std::filesystem::path("/home/zoé"));

  // Without a home folder the data folders still come from the XDG variable.
  KnownFolders no_home = known_folders(env_of(std::nullopt, "/xdg/data"));
  EXPECT_EQ(no_home.roaming, std::filesystem::path("/xdg/data"));
  EXPECT_EQ(no_home.local, std::filesystem::path("/xdg/data"));
  EXPECT_EQ(no_home.profile, std::nullopt);

  // With neither variable set, every folder is empty.
  KnownFolders nothing = known_folders(env_of(std::nullopt, std::nullopt));
  EXPECT_FALSE(nothing.roaming || nothing.local || nothing.roaming_for_imports || nothing.profile);
}

TEST(FreeSpace, MissingFoldersAnswerForTheirNearestAncestor) {
  test::TempDir dir;
  std::optional<std::uint64_t> here = free_space_mb(dir.path());
  ASSERT_TRUE(here);
  // The path below does not exist, so the answer comes from the temporary folder's own volume and
  // should match the first within 64 MB.
  std::optional<std::uint64_t> deep = free_space_mb(dir / "instances" / "été" / "mods" / "x.jar");
  ASSERT_TRUE(deep);
  // Same volume; other tests may write meanwhile, so allow a little drift.
  EXPECT_LE(*deep > *here ? *deep - *here : *here - *deep, 64u);
  EXPECT_TRUE(free_space_mb("/definitely/not/here").has_value());  // ends at the root
  // A relative path that does not exist gives no answer.
  EXPECT_FALSE(free_space_mb("not-here-relative").has_value());
}

}  // namespace
}  // namespace tess::system

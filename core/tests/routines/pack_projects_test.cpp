/*
 * Tests how pack project ids are gathered and used: project_id_from_url takes the path segment
 * after the first /data/ in a download URL; collect_pack_project_ids and
 * collect_pack_origin_project_ids add ids from pack index files and from pack-origin lock entries
 * into a set the caller owns; partition_mods_by_project splits player mods into those whose
 * project is in a given set and the rest, as pointers into the caller's list.
 */
#include "routines/pack_projects.hpp"

#include <gtest/gtest.h>

namespace tess::routines {
namespace {

mods::PackFile pack_file(std::vector<std::string> downloads) {
  mods::PackFile f;
  f.path = "mods/x.jar";
  f.downloads = std::move(downloads);
  return f;
}

mods::LockFile lock_file(mods::FileOrigin origin, std::optional<std::string> project) {
  mods::LockFile f;
  f.path = "mods/x.jar";
  f.origin = origin;
  f.project = std::move(project);
  return f;
}

mods::PlayerMod player_mod(std::string project) {
  mods::PlayerMod m;
  m.project = std::move(project);
  return m;
}

// By these cases the id must be a non-empty run of letters and digits of at most 32 characters, a
// URL may end right after the id, the first /data/ wins, and the host is not checked.
TEST(PackProjects, ProjectIdFromUrl) {
  const struct {
    const char* url;
    std::optional<std::string> id;
  } cases[] = {
      {"https://cdn.modrinth.com/data/AbC123/versions/xyz/mod.jar", "AbC123"},
      {"https://cdn.modrinth.com/data/P7dR8mSH/versions/1/a.jar", "P7dR8mSH"},
      {"https://cdn.modrinth.com/data/AbC123", "AbC123"},
      {"https://cdn.modrinth.com/files/AbC123/versions/x", std::nullopt},
      {"https://cdn.modrinth.com/data/abc-123/versions/x", std::nullopt},
      {"https://cdn.modrinth.com/data//versions/x", std::nullopt},
      {"https://cdn.modrinth.com/data/123456789012345678901234567890123/versions/x", std::nullopt},
      {"https://cdn.modrinth.com/data/12345678901234567890123456789012/versions/x", "12345678901234567890123456789012"},
      {"https://x.test/data/first/y/data/second/z", "first"},
  };
  for (const auto& c : cases) EXPECT_EQ(project_id_from_url(c.url), c.id) << c.url;
}

TEST(PackProjects, CollectFromIndexAndLock) {
  std::set<std::string> ids{"kept"};
  // Only the first download of each file is used: ZZZ, the second URL of the first file, is not
  // added, and files with no downloads or with a URL lacking /data/ add nothing.
  collect_pack_project_ids({pack_file({"https://cdn.modrinth.com/data/AAA/versions/1/a.jar",
                                       "https://cdn.modrinth.com/data/ZZZ/versions/1/a.jar"}),
                            pack_file({}), pack_file({"https://example.test/a.jar"}),
                            pack_file({"https://cdn.modrinth.com/data/BBB/versions/2/b.jar"})},
                           ids);
  // Ids already in the set, such as "kept", stay there.
  EXPECT_EQ(ids, (std::set<std::string>{"AAA", "BBB", "kept"}));

  std::set<std::string> from_lock;
  // Only lock entries of Pack origin that name a project are collected; Player and Studio entries
  // are left out.
  collect_pack_origin_project_ids({lock_file(mods::FileOrigin::Pack, "P1"), lock_file(mods::FileOrigin::Pack, std::nullopt),
                                   lock_file(mods::FileOrigin::Player, "P2"), lock_file(mods::FileOrigin::Studio, "P3"),
                                   lock_file(mods::FileOrigin::Pack, "P4")},
                                  from_lock);
  EXPECT_EQ(from_lock, (std::set<std::string>{"P1", "P4"}));
}

TEST(PackProjects, PartitionKeepsListOrderAndComparesExactly) {
  const std::vector<mods::PlayerMod> mods = {player_mod("sodium"), player_mod("Iris"), player_mod("lithium"),
                                             player_mod("iris")};
  // Matching is case-sensitive, so "Iris" lands in own while "iris" is shipped; the pointers refer
  // into `mods` and keep its order.
  auto [shipped, own] = partition_mods_by_project(mods, {"iris", "sodium"});
  ASSERT_EQ(shipped.size(), 2u);
  EXPECT_EQ(shipped[0], &mods[0]);
  EXPECT_EQ(shipped[1], &mods[3]);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0], &mods[1]);
  EXPECT_EQ(own[1], &mods[2]);

  // An empty project set leaves every mod in the own group.
  auto [none, all] = partition_mods_by_project(mods, {});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(all.size(), 4u);
}

}  // namespace
}  // namespace tess::routines

/*
 * Table-driven tests of plan_mod_files, which takes the wanted lock entries, the previous lock
 * entries, an on-disk path-to-SHA-1 index and a case flag, and returns downloads, deletions and
 * renames. Each case names its situation and compares all three lists as ordered vectors, so a
 * change in the order the planner emits entries fails here too. Cases cover first runs, unchanged
 * files, player mods toggled by renaming, pack removals that spare unmanaged files, content
 * mismatches, reuse of one content for several paths, and case-sensitive and case-insensitive
 * names.
 */
#include "mods/sync_plan.hpp"

#include <gtest/gtest.h>

namespace tess::mods {
namespace {

// Builds a lock entry with a fixed size of 10 and a URL formed from its path, so only path, sha1
// and origin vary between cases.
LockFile entry(std::string path, std::string sha1, FileOrigin origin = FileOrigin::Pack) {
  LockFile f;
  f.path = std::move(path);
  f.sha1 = std::move(sha1);
  f.size = 10;
  f.url = "https://cdn.example/" + f.path;
  f.origin = origin;
  return f;
}

// One scenario: the planner's three inputs, the case flag, and the plan expected; empty braces for
// expected mean no downloads, deletions or renames.
struct PlanCase {
  const char* name;
  std::vector<LockFile> wanted;
  std::vector<LockFile> previous;
  HashIndex on_disk;
  bool ignore_case;
  ModFilePlan expected;
};

TEST(PlanModFiles, KeepsMovesDeletesAndDownloadsOnlyWhatTheLocksManage) {
  // Forty-character strings shaped like lower-case SHA-1 digests; a, b and d stand for three
  // distinct contents.
  const std::string a(40, 'a'), b(40, 'b'), d(40, 'd');
  const PlanCase cases[] = {
      {"first run on an empty instance downloads everything",
       {entry("mods/a.jar", a), entry("mods/b.jar", b)},
       {},
       {},
       false,
       {{"mods/a.jar", "mods/b.jar"}, {}, {}}},
      {"nothing changed: nothing to do",
       {entry("mods/a.jar", a), entry("config/x.toml", b)},
       {entry("mods/a.jar", a), entry("config/x.toml", b)},
       {{"mods/a.jar", a}, {"config/x.toml", b}},
       false,
       {}},
      {"a player mod switched off is moved, not fetched; and back on again",
       {entry("mods/x.jar.disabled", a, FileOrigin::Player)},
       {entry("mods/x.jar", a, FileOrigin::Player)},
       {{"mods/x.jar", a}},
       false,
       {{}, {}, {{"mods/x.jar", "mods/x.jar.disabled"}}}},
      {"a pack update drops a mod; a file put there by hand stays",
       {entry("mods/a.jar", a)},
       {entry("mods/a.jar", a), entry("mods/old.jar", b)},
       {{"mods/a.jar", a}, {"mods/old.jar", b}, {"mods/mine.jar", d}},
       false,
       {{}, {"mods/old.jar"}, {}}},
      {"a wanted file with other content on disk is fetched again",
       {entry("mods/a.jar", a)},
       {entry("mods/a.jar", a)},
       {{"mods/a.jar", d}},
       false,
       {{"mods/a.jar"}, {}, {}}},
      {"an upper-case SHA-1 never matches the index and is planned as a download",
       {entry("mods/a.jar", std::string(40, 'A'))},
       {entry("mods/a.jar", a)},
       {{"mods/a.jar", a}},
       false,
       {{"mods/a.jar"}, {}, {}}},
      {"a previous path gone from disk has nothing to delete",
       {},
       {entry("mods/gone.jar", a)},
       {},
       false,
       {}},
      {"a source still wanted under its own path is copied by download, not moved",
       {entry("mods/a.jar", a), entry("mods/a-copy.jar", a)},
       {entry("mods/a.jar", a)},
       {{"mods/a.jar", a}},
       false,
       {{"mods/a-copy.jar"}, {}, {}}},
      {"two new paths with one content: one move, one download",
       {entry("mods/p.jar", a), entry("mods/q.jar", a)},
       {entry("mods/old.jar", a)},
       {{"mods/old.jar", a}},
       false,
       {{"mods/q.jar"}, {}, {{"mods/old.jar", "mods/p.jar"}}}},
      // Where names differ by case only, a case-sensitive system holds two files: the old one goes.
      {"case-sensitive: Foo.jar and foo.jar are two files",
       {entry("mods/foo.jar", b)},
       {entry("mods/Foo.jar", a)},
       {{"mods/Foo.jar", a}},
       false,
       {{"mods/foo.jar"}, {"mods/Foo.jar"}, {}}},
      {"case-insensitive: Foo.jar is foo.jar and is neither deleted nor moved",
       {entry("mods/foo.jar", b)},
       {entry("mods/Foo.jar", a)},
       {{"mods/Foo.jar", a}},
       true,
       {{"mods/foo.jar"}, {}, {}}},
      {"case-insensitive folding covers letters beyond ASCII",
       {entry("mods/Élan.jar", a), entry("mods/other.jar", b)},
       {entry("mods/élan.jar", b)},
       {{"mods/élan.jar", b}},
       true,
       {{"mods/Élan.jar", "mods/other.jar"}, {}, {}}},
  };
  // Each list is checked on its own and tagged with the case name, so a failure points to both the
  // scenario and the list that differs.
  for (const PlanCase& pc : cases) {
    const ModFilePlan plan = plan_mod_files(pc.wanted, pc.previous, pc.on_disk, pc.ignore_case);
    EXPECT_EQ(plan.downloads, pc.expected.downloads) << pc.name;
    EXPECT_EQ(plan.deletions, pc.expected.deletions) << pc.name;
    EXPECT_EQ(plan.renames, pc.expected.renames) << pc.name;
  }
}

}  // namespace
}  // namespace tess::mods

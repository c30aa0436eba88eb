/*
 * Tests the read-side views of a mode's mods: mods_overview, which combines mods.json,
 * mods.lock.json and the mods folder, search_mode_mods, which tags each search hit, and
 * player_mod_updates. ViewsRig adds helpers to the shared ModsRig that save the list and the lock
 * into the "survie" instance and count /v2/projects requests. Counting those requests is how the
 * tests show that metadata is fetched only for unchecked entries and only once. Two tests change
 * mods.json from inside a fake reply to show that the Modrinth request runs with the file lock
 * released.
 */
#include "mods/views.hpp"

#include <gtest/gtest.h>

#include "fs/write_atomic.hpp"
#include "mods/mods_files.hpp"
#include "support.hpp"

namespace tess::mods {
namespace {

using test::ModsRig;
using test::read_file;
using test::write_file;
using tess::test::FakeModrinth;

constexpr std::string_view kMode = "survie";

// Builds an enabled, explicit entry at version "v1". slug, name and whether its metadata was
// already checked vary per test.
PlayerMod player(std::string project, std::string slug = "", std::string name = "", bool checked = true) {
  return PlayerMod{project, std::move(slug), std::move(name), "", std::nullopt, "v1", true, true, {}, checked};
}

// Builds a lock entry with a fixed digest and size. The tests vary only the path, origin, project
// and stale flag.
LockFile lock_file(std::string path, FileOrigin origin, std::optional<std::string> project, bool stale = false) {
  return LockFile{std::move(path), "ab", 1, std::nullopt, origin, std::move(project), std::nullopt, stale};
}

struct ViewsRig : ModsRig {
  std::filesystem::path instance = data / "instances" / std::string(kMode);

  void save_mods(const std::vector<PlayerMod>& mods) { ASSERT_TRUE(save_player_mods(data, kMode, mods)); }
  void save_lock(const ModsLock& lock) { ASSERT_TRUE(save_mods_lock(instance / "mods.lock.json", lock)); }
  // Counts the batch project lookups that mods_overview makes to fill in missing metadata.
  std::size_t projects_requests() { return modrinth.api().count("/v2/projects"); }
};

TEST(ModsOverview, AModeNeverSynchronisedListsEveryFolderEntryButDownloadsInProgress) {
  ViewsRig rig;
  // With no lock, every folder entry counts as manual, whatever its name or kind. The only
  // exception is the ".part" file of a download in progress.
  write_file(rig.instance / "mods" / "b-été.jar", "x");
  write_file(rig.instance / "mods" / "A.jar.disabled", "x");
  write_file(rig.instance / "mods" / "c.jar.part", "x");
  std::filesystem::create_directories(rig.instance / "mods" / "config");
  rig.save_mods({player("P1", "P1"), player("P2", "slug-two"), player("P3", "", "Named")});

  auto overview = mods_overview(*rig.launcher, rig.client(), kMode);
  ASSERT_TRUE(overview) << core_error_display(overview.error());
  EXPECT_FALSE(overview->loader);
  EXPECT_FALSE(overview->pack);
  EXPECT_FALSE(overview->pending);
  // The listing is sorted. A disabled jar and a subfolder are both listed.
  EXPECT_EQ(overview->manual, (std::vector<std::string>{"A.jar.disabled", "b-été.jar", "config"}));
  ASSERT_EQ(overview->installed.size(), 3u);
  // The display name is the stored name when set, else the slug; P3 has a name and no slug.
  const std::vector<std::string> names = {"P1", "slug-two", "Named"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(overview->installed[i].display_name, names[i]);
    EXPECT_FALSE(overview->installed[i].stale);
    EXPECT_FALSE(overview->installed[i].provided_by_pack);
  }
  EXPECT_EQ(rig.projects_requests(), 0u);  // every entry was checked already

  // A missing mods folder is no error: manual is just empty. After mark_mods_pending, the overview
  // reports the mode as pending.
  std::filesystem::remove_all(rig.instance / "mods");
  ASSERT_TRUE(mark_mods_pending(*rig.launcher, kMode));
  overview = mods_overview(*rig.launcher, rig.client(), kMode);
  ASSERT_TRUE(overview);
  EXPECT_TRUE(overview->manual.empty());
  EXPECT_TRUE(overview->pending);
}

TEST(ModsOverview, ReadsTheLocksPackLoaderAndStaleEntries) {
  ViewsRig rig;
  // The last list names P3, which the overview then reports as stale even though no lock file
  // belongs to it.
  ModsLock lock{1, "1.21.1", {"fabric", "0.16.9"}, LockPack{"pack1", "v9", "2.4.0", "ff", "Réseau"}, {}, {"P3"}};
  lock.files = {lock_file("mods/sodium.jar", FileOrigin::Pack, "AANobbMI"),
                lock_file("config/x.txt", FileOrigin::Pack, std::nullopt),
                lock_file("mods/tess-client.jar", FileOrigin::Studio, std::nullopt),
                lock_file("mods/lithium.jar", FileOrigin::Pack, std::nullopt),
                lock_file("mods/p1.jar.disabled", FileOrigin::Player, "P1", true),
                lock_file("mods/p2.jar", FileOrigin::Player, "P2")};
  rig.save_lock(lock);
  for (const char* name : {"sodium.jar", "tess-client.jar", "lithium.jar", "p1.jar.disabled", "p2.jar", "mine.jar"}) {
    write_file(rig.instance / "mods" / name, "x");
  }
  rig.save_mods({player("P1"), player("P2"), player("P3"), player("AANobbMI")});

  auto overview = mods_overview(*rig.launcher, rig.client(), kMode);
  ASSERT_TRUE(overview) << core_error_display(overview.error());
  EXPECT_EQ(overview->loader, "0.16.9");
  ASSERT_TRUE(overview->pack);
  EXPECT_EQ(overview->pack->name, "Réseau");
  EXPECT_EQ(overview->pack->version_number, "2.4.0");
  // Only pack files under mods/ are listed, by file name, in lock order. config/x.txt is left out,
  // and so is the studio jar.
  EXPECT_EQ(overview->pack->files, (std::vector<std::string>{"sodium.jar", "lithium.jar"}));
  // Files the lock knows, of any origin, are not manual; only mine.jar is unknown to the lock.
  EXPECT_EQ(overview->manual, (std::vector<std::string>{"mine.jar"}));
  std::vector<std::pair<bool, bool>> flags;
  for (const auto& m : overview->installed) flags.emplace_back(m.stale, m.provided_by_pack);
  // In saved order: P1's lock file is stale, P2 is plain, P3 is in the lock's stale list, and
  // AANobbMI is the project of a pack file, so the pack provides it.
  EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {true, false}, {false, true}}));

  // A lock that cannot be parsed fails the whole overview with InvalidData, unlike a missing lock.
  write_file(rig.instance / "mods.lock.json", "{");
  auto broken = mods_overview(*rig.launcher, rig.client(), kMode);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().is<error::InvalidData>());
}

TEST(ModsOverview, FillsMissingMetadataOnceAndKeepsTheStoredValuesWhenModrinthFails) {
  ViewsRig rig;
  rig.modrinth.add_project("P9", "gone-slug", "Gone", "", std::nullopt);  // checked already: never asked
  rig.save_mods({player("AANobbMI", "AANobbMI", "", false), player("P9", "P9"), player("UNKNOWN", "UNKNOWN", "", false)});
  const std::string before = read_file(rig.instance / "mods.json");

  // With Modrinth refusing, the overview still succeeds and shows the stored values, and mods.json
  // is not rewritten.
  rig.modrinth.rate_limit(3);
  auto failed = mods_overview(*rig.launcher, rig.client(), kMode);
  ASSERT_TRUE(failed) << core_error_display(failed.error());
  EXPECT_EQ(failed->installed[0].display_name, "AANobbMI");
  EXPECT_EQ(read_file(rig.instance / "mods.json"), before);

  auto filled = mods_overview(*rig.launcher, rig.client(), kMode);
  ASSERT_TRUE(filled);
  const auto requests = rig.modrinth.api().requests("/v2/projects");
  ASSERT_FALSE(requests.empty());
  // Only the two unchecked ids are sent, as one URL-encoded JSON array; P9 is left out.
  EXPECT_EQ(requests.back().target, "/v2/projects?ids=%5B%22AANobbMI%22%2C%22UNKNOWN%22%5D");
  const PlayerMod& sodium = filled->installed[0].mod;
  EXPECT_EQ(sodium.slug, "sodium");
  EXPECT_EQ(sodium.name, "Sodium");
  EXPECT_TRUE(sodium.icon_url);
  EXPECT_EQ(filled->installed[0].display_name, "Sodium");
  EXPECT_EQ(filled->installed[2].mod, player("UNKNOWN", "UNKNOWN"));  // not returned: only marked checked
  // The fetched metadata is saved, so the next overview reads it from the file.
  EXPECT_EQ(load_player_mods(rig.data, kMode)->mods[0], sodium);

  const std::size_t asked = rig.modrinth.api_requests();
  const std::string saved = read_file(rig.instance / "mods.json");
  ASSERT_TRUE(mods_overview(*rig.launcher, rig.client(), kMode));
  // Every entry is now checked, so a third overview makes no request and writes nothing.
  EXPECT_EQ(rig.modrinth.api_requests(), asked);
  EXPECT_EQ(read_file(rig.instance / "mods.json"), saved);
}

// Modrinth is asked for the metadata with the mods.json lock free, so the player may change the file
// meanwhile (here in the middle of the request): the answer goes into the file as it then is, a mod removed
// meanwhile stays removed, and one added meanwhile waits for the next overview.
TEST(ModsOverview, AChangeMadeWhileModrinthAnswersIsKept) {
  ViewsRig rig;
  rig.save_mods({player("AANobbMI", "AANobbMI", "", false), player("GONE", "GONE", "", false)});
  bool lock_was_free = false;
  // Runs during the metadata request: the file lock is free, and the saved list is replaced,
  // dropping GONE and adding NEW.
  rig.modrinth.api().serve_with("/v2/projects", [&](const tess::test::RecordedRequest&) {
    auto lock = rig.launcher->mods_file_lock(kMode);
    if (lock->try_lock()) {
      lock_was_free = true;
      EXPECT_TRUE(save_player_mods(rig.data, kMode, {player("AANobbMI", "AANobbMI", "", false), player("NEW", "NEW", "", false)}));
      lock->unlock();
    }
    // The reply still describes GONE. Its metadata has no entry left to go into and is dropped.
    return tess::test::Reply::json(R"([{"id":"AANobbMI","slug":"sodium","title":"Sodium","description":"fast"},)"
                                   R"({"id":"GONE","slug":"gone","title":"Gone"}])");
  });

  auto overview = mods_overview(*rig.launcher, rig.client(), kMode);
  ASSERT_TRUE(overview) << core_error_display(overview.error());
  EXPECT_TRUE(lock_was_free);
  // AANobbMI gets the reply's slug, title and description and is marked checked. NEW stays
  // unchecked until the next overview asks for it.
  const std::vector<PlayerMod> expected = {
      PlayerMod{"AANobbMI", "sodium", "Sodium", "fast", std::nullopt, "v1", true, true, {}, true},
      player("NEW", "NEW", "", false)};
  EXPECT_EQ(load_player_mods(rig.data, kMode)->mods, expected);
  ASSERT_EQ(overview->installed.size(), 2u);
  EXPECT_EQ(overview->installed[0].mod, expected[0]);
  EXPECT_EQ(overview->installed[1].mod, expected[1]);
}

TEST(ModsSearch, MarksEachHitThePackFirst) {
  ViewsRig rig;
  ModsLock lock{1, "1.21.1", {"fabric", "0.16.9"}, std::nullopt, {}, {}};
  lock.files = {lock_file("mods/sodium.jar", FileOrigin::Pack, "AANobbMI")};
  rig.save_lock(lock);
  // Being disabled does not stop a project from counting as installed in search results.
  auto disabled = player("P7dR8mSH");
  disabled.enabled = false;
  rig.save_mods({player("AANobbMI"), disabled});

  // An empty query for fabric on 1.21.1, sorted by downloads, from the first result.
  SearchQuery query{"", std::nullopt, "1.21.1", "fabric", "downloads", 0};
  auto results = search_mode_mods(*rig.launcher, rig.client(), kMode, query);
  ASSERT_TRUE(results) << core_error_display(results.error());
  // One state per hit, in hit order.
  ASSERT_EQ(results->states.size(), results->page.hits.size());
  for (std::size_t i = 0; i < results->page.hits.size(); ++i) {
    const auto& id = results->page.hits[i].project_id;
    // AANobbMI is in mods.json too, but the pack's file takes precedence and it is marked InPack.
    const ProjectState expected = id == "AANobbMI"   ? ProjectState::InPack
                                  : id == "P7dR8mSH" ? ProjectState::Installed
                                                     : ProjectState::Installable;
    EXPECT_EQ(results->states[i], expected) << id;
  }

  // A mods.json that cannot be parsed makes the search fail instead of leaving hits untagged.
  write_file(rig.instance / "mods.json", "[");
  EXPECT_FALSE(search_mode_mods(*rig.launcher, rig.client(), kMode, query));
}

TEST(ModUpdates, ReportsOnlyModsPinnedBehindTheNewestAndSkipsFailures) {
  ViewsRig rig;
  auto behind = player(std::string(FakeModrinth::kLithium));
  behind.version = "ZSNsJrPI";
  auto newest = player(std::string(FakeModrinth::kLithium));
  newest.version = "nMhjKWVE";
  // NOSUCH's lookup fails on the fake. It is left out of the map instead of failing the whole
  // call.
  rig.save_mods({behind, player("NOSUCH")});
  auto updates = player_mod_updates(*rig.launcher, rig.client(), kMode, "1.20.4");
  ASSERT_TRUE(updates) << core_error_display(updates.error());
  // The map goes from each project to the newest version id for the game, and only where that
  // differs from the stored version.
  EXPECT_EQ(*updates, (std::map<std::string, std::string>{{std::string(FakeModrinth::kLithium), "nMhjKWVE"}}));

  rig.save_mods({newest});
  EXPECT_TRUE(player_mod_updates(*rig.launcher, rig.client(), kMode, "1.20.4")->empty());
  // A game with no versions at all gives no updates, not an error.
  EXPECT_TRUE(player_mod_updates(*rig.launcher, rig.client(), kMode, "9.9")->empty());  // no version at all
}

}  // namespace
}  // namespace tess::mods

/*
 * Tests installing, updating, pinning and removing a player's own mods in the mode "survie" for
 * game 1.21.1, checked through what each call returns and what it leaves in mods.json. ChangesRig
 * adds helpers to the shared ModsRig: publish versions on the Modrinth fake, write a lock that
 * gives one project to the pack, save and reload the player's list, and install with the rig's
 * client. Each test first sets up the fake and the saved list, then calls the function under test
 * and reads the file back to check order, flags and required_by links.
 */
#include "mods/player_changes.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "mods/mods_files.hpp"
#include "support.hpp"

namespace tess::mods {
namespace {

using test::ModsRig;
using test::read_file;
using Dep = tess::test::FakeModrinth::NewDependency;

constexpr std::string_view kMode = "survie";
constexpr std::string_view kGame = "1.21.1";

// Builds a saved entry whose id and slug are both the project name, with the version
// "<project>-old", enabled and checked. Only whether it was asked for by name and which projects
// require it change between calls.
PlayerMod entry(std::string project, bool is_explicit = true, std::vector<std::string> required_by = {}) {
  return PlayerMod{project, project, "", "", std::nullopt, project + "-old", true, is_explicit, std::move(required_by), true};
}

struct ChangesRig : ModsRig {
  std::filesystem::path mods_json = data / "instances" / std::string(kMode) / "mods.json";

  // Adds a fabric release for kGame whose jar is named after the version id. The date decides
  // which version is newest, so X's x1 from 2024 wins over x0 from 2023 in the first test.
  void publish(const std::string& project, const std::string& id, const std::string& date, std::vector<Dep> deps = {}) {
    modrinth.add_version({project, id, id + "-number", "release", date, {std::string(kGame)}, {"fabric"}, id + ".jar", id},
                         deps);
  }
  // Writes a lock beside mods.json with one pack-origin file for the project. Installing that
  // project is then refused, because the pack already provides it.
  bool save_mods_lock_with_pack_project(const std::string& project) {
    ModsLock lock{1, std::string(kGame), {"fabric", "0.16.9"}, std::nullopt, {}, {}};
    lock.files.push_back(LockFile{"mods/p.jar", "ab", 1, std::nullopt, FileOrigin::Pack, project, std::nullopt, false});
    return save_mods_lock(mods_json.parent_path() / "mods.lock.json", lock).has_value();
  }
  // The ASSERT only leaves this helper, so a failed save does not stop the calling test by itself.
  void save(const std::vector<PlayerMod>& mods) { ASSERT_TRUE(save_player_mods(data, kMode, mods)); }
  std::vector<PlayerMod> saved() { return load_player_mods(data, kMode).value().mods; }
  Result<InstallOutcome> install(const std::string& project) {
    return install_player_mod(*launcher, client(), kMode, project, kGame);
  }
};

TEST(InstallPlayerMod, AddsTheModItsNewDependenciesAndLinksTheInstalledOnes) {
  ChangesRig rig;
  rig.publish("A", "a1", "2024-01-01");
  rig.publish("D", "d1", "2024-01-01");
  rig.publish("X", "x0", "2023-01-01");
  // X's newest version requires A, which is already installed, D, which is new, and MISSING, which
  // has no version on the fake.
  rig.publish("X", "x1", "2024-02-01", {Dep{"A", std::nullopt, "required"}, Dep{"D", std::nullopt, "required"},
                                        Dep{"MISSING", std::nullopt, "required"}});
  rig.modrinth.add_project("X", "x-slug", "Ex", "the x mod", "https://cdn/x.png");
  rig.save({entry("A")});

  auto outcome = rig.install("X");
  ASSERT_TRUE(outcome) << core_error_display(outcome.error());
  // A is not re-added. MISSING does not fail the install: it comes back as the only blocker.
  EXPECT_EQ(outcome->adds, (std::vector<std::string>{"X", "D"}));
  ASSERT_EQ(outcome->blockers.size(), 1u);
  const auto* missing = std::get_if<MissingDependency>(&outcome->blockers[0].value);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->dep, "MISSING");
  const auto mods = rig.saved();
  ASSERT_EQ(mods.size(), 3u);
  // The installed A keeps its place and is linked to X instead of being added again.
  EXPECT_EQ(mods[0].required_by, std::vector<std::string>{"X"});
  EXPECT_EQ(mods[1], (PlayerMod{"X", "x-slug", "Ex", "the x mod", "https://cdn/x.png", "x1", true, true, {}, true}));
  // D is stored as a dependency, not asked for by name, required by X, and left unchecked because
  // only X's project metadata was fetched.
  EXPECT_EQ(mods[2], (PlayerMod{"D", "D", "", "", std::nullopt, "d1", true, false, {"X"}, false}));
}

TEST(InstallPlayerMod, NothingToAddUnlessADependencyIsAskedForByName) {
  ChangesRig rig;
  rig.publish("D", "d1", "2024-01-01");
  rig.publish("P", "p1", "2024-01-01");
  rig.save({entry("D", false, {"X"}), entry("E")});
  ASSERT_TRUE(rig.save_mods_lock_with_pack_project("P"));

  // D was only a dependency, so naming it is the one change: it becomes explicit and is reported
  // as added.
  auto made_explicit = rig.install("D");
  ASSERT_TRUE(made_explicit) << core_error_display(made_explicit.error());
  EXPECT_EQ(made_explicit->adds, std::vector<std::string>{"D"});
  EXPECT_TRUE(rig.saved()[0].is_explicit);

  // D is now explicit, P comes from the pack, NOT-ON-MODRINTH has no versions and E is already
  // explicit. Each is refused with the same message, and mods.json stays byte for byte as it was.
  for (const char* project : {"D", "P", "NOT-ON-MODRINTH", "E"}) {
    const std::string before = read_file(rig.mods_json);
    auto refused = rig.install(project);
    ASSERT_FALSE(refused) << project;
    EXPECT_EQ(refused.error(), CoreError(error::Mods{std::string("nothing to install for ") + project}));
    EXPECT_EQ(read_file(rig.mods_json), before);
  }

  rig.publish("Q", "q1", "2024-01-01");
  // With the fake rate-limiting its answers, the request fails as a network error and the file is
  // left untouched.
  rig.modrinth.rate_limit(3);
  const std::string before = read_file(rig.mods_json);
  auto unreachable = rig.install("Q");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(error_code(unreachable.error()), std::string("network")) << core_error_display(unreachable.error());
  EXPECT_EQ(read_file(rig.mods_json), before);
}

// Modrinth is asked with the mods.json lock free, so the player may change the file meanwhile (here in the
// middle of the request): the install is then planned again on the file as it now is, without asking
// Modrinth again for what it told already, and both changes are kept.
TEST(InstallPlayerMod, AChangeMadeWhileModrinthAnswersIsKept) {
  ChangesRig rig;
  rig.publish("A", "a1", "2024-01-01");
  const json::Value x = rig.modrinth.add_version({"X", "x1", "x1-number", "release", "2024-01-01", {std::string(kGame)},
                                                  {"fabric"}, "x1.jar", "x1"});
  rig.save({entry("A")});
  bool lock_was_free = false;
  // The handler runs while install_player_mod waits for Modrinth. try_lock succeeding shows the
  // mods.json lock is free, and disabling A writes a change the install must not overwrite.
  rig.modrinth.api().serve_with("/v2/project/X/version", [&](const tess::test::RecordedRequest&) {
    auto lock = rig.launcher->mods_file_lock(kMode);
    if (lock->try_lock()) {
      lock_was_free = true;
      lock->unlock();
      EXPECT_TRUE(set_player_mod_enabled(*rig.launcher, kMode, "A", false));
    }
    return tess::test::Reply::json("[" + json::write_compact(x) + "]");
  });

  auto outcome = rig.install("X");
  ASSERT_TRUE(outcome) << core_error_display(outcome.error());
  EXPECT_TRUE(lock_was_free);
  EXPECT_EQ(outcome->adds, std::vector<std::string>{"X"});
  const auto mods = rig.saved();
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].project, "A");
  EXPECT_FALSE(mods[0].enabled);
  EXPECT_EQ(mods[1].project, "X");
  // One request shows that replanning on the changed file reused the versions already fetched.
  EXPECT_EQ(rig.modrinth.api().count("/v2/project/X/version"), 1u);
}

TEST(PinPlayerMod, UpdateAndSetVersionTakeOnlyCompatibleVersions) {
  ChangesRig rig;
  rig.publish("A", "a1", "2024-01-01");
  rig.publish("A", "a2", "2024-03-01");
  // This version is newer than a2 but targets 1.20.1, so update must skip it and pin must refuse
  // it.
  rig.modrinth.add_version({"A", "a-other", "n", "release", "2024-04-01", {"1.20.1"}, {"fabric"}, "o.jar", "o"});
  rig.save({entry("A", false, {"X"})});

  ASSERT_TRUE(update_player_mod(*rig.launcher, rig.client(), kMode, "A", kGame));
  EXPECT_EQ(rig.saved()[0].version, "a2");
  // Pinning changes only the version. The entry stays a dependency of X.
  ASSERT_TRUE(pin_player_mod_version(*rig.launcher, rig.client(), kMode, "A", "a1", kGame));
  auto pinned = rig.saved()[0];
  EXPECT_EQ(pinned.version, "a1");
  EXPECT_FALSE(pinned.is_explicit);
  EXPECT_EQ(pinned.required_by, std::vector<std::string>{"X"});

  EXPECT_EQ(pin_player_mod_version(*rig.launcher, rig.client(), kMode, "A", "a-other", kGame).error(),
            CoreError(error::Mods{"a-other is not a version of A for 1.21.1"}));
  EXPECT_EQ(update_player_mod(*rig.launcher, rig.client(), kMode, "A", "9.9").error(),
            CoreError(error::Mods{"A has no version for 9.9"}));
  rig.publish("B", "b1", "2024-01-01");
  EXPECT_EQ(update_player_mod(*rig.launcher, rig.client(), kMode, "B", kGame).error(),
            CoreError(error::Mods{"B is not installed"}));
  // None of the three failed calls changed the stored version.
  EXPECT_EQ(rig.saved()[0].version, "a1");
}

TEST(RemovePlayerMod, WritesTheFileWithoutTheRemovalSet) {
  ChangesRig rig;
  // C is required by both B and D; D is asked for by name and is not removed.
  rig.save({entry("A"), entry("B", false, {"A"}), entry("C", false, {"B", "D"}), entry("D")});
  auto removed = remove_player_mod(*rig.launcher, kMode, "A");
  ASSERT_TRUE(removed);
  // Removing A also removes B, which only A required. C stays because D still requires it.
  EXPECT_EQ(*removed, (std::vector<std::string>{"A", "B"}));
  const auto left = rig.saved();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].project, "C");
  EXPECT_EQ(left[0].required_by, (std::vector<std::string>{"B", "D"}));  // kept as it was

  // With no mods.json at all, the removal set is just the named project, and an empty list file is
  // written.
  std::filesystem::remove(rig.mods_json);
  EXPECT_EQ(remove_player_mod(*rig.launcher, kMode, "Z").value(), std::vector<std::string>{"Z"});
  EXPECT_TRUE(std::filesystem::exists(rig.mods_json));
  EXPECT_TRUE(rig.saved().empty());
}

}  // namespace
}  // namespace tess::mods

#include "mods/install_plan.hpp"

#include <gtest/gtest.h>

#include "support.hpp"
#include "support/log_capture.hpp"

namespace tess::mods {
namespace {

using test::ModsRig;
using Dep = tess::test::FakeModrinth::NewDependency;

VersionDependency requires_project(std::string project, std::string type = "required") {
  return VersionDependency{std::move(project), std::nullopt, std::move(type)};
}

ProjectVersion version(std::string id, std::vector<VersionDependency> dependencies = {}) {
  ProjectVersion v;
  v.id = std::move(id);
  v.dependencies = std::move(dependencies);
  return v;
}

PlayerMod installed(std::string project, bool is_explicit = true, std::vector<std::string> required_by = {}) {
  return PlayerMod{project, project, "", "", std::nullopt, "v", true, is_explicit, std::move(required_by), true};
}

std::vector<std::string> added(const ModInstallPlan& plan) {
  std::vector<std::string> out;
  for (const auto& a : plan.additions) out.push_back(a.project);
  return out;
}

template <class B> const B* blocker(const ModInstallPlan& plan, std::size_t i) {
  return i < plan.blockers.size() ? std::get_if<B>(&plan.blockers[i].value) : nullptr;
}

TEST(InstallPlan, LinksInstalledRequirementsAndLetsThePackSatisfyItsOwn) {
  InstallPlanInput input{{"PACK"}, {installed("A")}, {}, {}};
  input.candidates["X"] = {version("x1", {requires_project("A"), requires_project("PACK"), requires_project("D")})};
  input.candidates["D"] = {version("d1")};
  const ModInstallPlan plan = plan_mod_install("X", input);
  EXPECT_EQ(added(plan), (std::vector<std::string>{"X", "D"}));
  EXPECT_TRUE(plan.additions[0].is_explicit);
  EXPECT_TRUE(plan.additions[0].required_by.empty());
  EXPECT_FALSE(plan.additions[1].is_explicit);
  EXPECT_EQ(plan.additions[1].required_by, std::vector<std::string>{"X"});
  EXPECT_EQ(plan.additions[1].version_id, "d1");
  ASSERT_EQ(plan.links.size(), 1u);
  EXPECT_EQ(plan.links[0].dependency, "A");
  EXPECT_EQ(plan.links[0].requirer, "X");
  EXPECT_TRUE(plan.blockers.empty());
  EXPECT_TRUE(plan.conflicts.empty());
}

TEST(InstallPlan, BlockersOfEachKind) {
  InstallPlanInput input{{"PACK"}, {}, {}, {"GONE"}};
  input.candidates["X"] = {version("x1", {requires_project("NONE"), requires_project("GONE"),
                                          VersionDependency{std::nullopt, std::string("ver9"), "required"},
                                          VersionDependency{std::nullopt, std::nullopt, "required"},
                                          requires_project("OPT", "optional")})};
  input.candidates["NONE"] = {};
  const ModInstallPlan plan = plan_mod_install("X", input);
  EXPECT_EQ(added(plan), std::vector<std::string>{"X"});
  ASSERT_EQ(plan.blockers.size(), 3u);
  ASSERT_TRUE(blocker<MissingDependency>(plan, 0));
  EXPECT_EQ(blocker<MissingDependency>(plan, 0)->dep, "ver9");  // found while walking X, before its queue
  ASSERT_TRUE(blocker<MissingDependency>(plan, 1));
  EXPECT_EQ(blocker<MissingDependency>(plan, 1)->project, "X");
  EXPECT_EQ(blocker<MissingDependency>(plan, 1)->dep, "NONE");
  ASSERT_TRUE(blocker<Unavailable>(plan, 2));
  EXPECT_EQ(blocker<Unavailable>(plan, 2)->project, "GONE");

  const ModInstallPlan in_pack = plan_mod_install("PACK", input);
  EXPECT_TRUE(in_pack.additions.empty());
  ASSERT_EQ(in_pack.blockers.size(), 1u);
  EXPECT_TRUE(blocker<AlreadyInPack>(in_pack, 0));
  const ModInstallPlan nothing = plan_mod_install("NONE", input);
  ASSERT_EQ(nothing.blockers.size(), 1u);
  EXPECT_EQ(blocker<NoCompatibleVersion>(nothing, 0)->project, "NONE");
}

TEST(InstallPlan, ConflictsEitherWay) {
  InstallPlanInput input{{"PACK"}, {installed("OLD")}, {}, {}};
  input.candidates["X"] = {version("x1", {requires_project("PACK", "incompatible"), requires_project("Y")})};
  input.candidates["Y"] = {version("y1")};
  input.candidates["OLD"] = {version("o2", {requires_project("Y", "incompatible"), requires_project("Z", "incompatible")})};
  const ModInstallPlan plan = plan_mod_install("X", input);
  ASSERT_EQ(plan.conflicts.size(), 2u);
  EXPECT_EQ(plan.conflicts[0].project, "X");
  EXPECT_EQ(plan.conflicts[0].with, "PACK");
  EXPECT_EQ(plan.conflicts[1].project, "Y");
  EXPECT_EQ(plan.conflicts[1].with, "OLD");
}

TEST(InstallPlan, RemovalSweepsDependenciesLeftWithoutRequirer) {
  const std::vector<PlayerMod> mods = {installed("A"), installed("B", false, {"A"}), installed("C", false, {"B"}),
                                       installed("D"), installed("E", false, {"C", "D"}),
                                       installed("F", false, {"nobody"}), installed("G", false, {})};
  EXPECT_EQ(removal_set("A", mods), (std::vector<std::string>{"A", "B", "F", "C"}));
  EXPECT_EQ(removal_set("X", mods), (std::vector<std::string>{"X", "F"}));
  EXPECT_EQ(removal_set("X", {installed("A")}), std::vector<std::string>{"X"});
}

struct ChainRig : ModsRig {
  void publish(const std::string& project, std::vector<Dep> deps, std::string game = "1.21.1") {
    modrinth.add_version({project, project + "-v", "1.0", "release", "2024-01-01T00:00:00Z", {std::move(game)},
                          {"fabric"}, project + ".jar", project},
                         deps);
  }
};

TEST(InstallCandidates, ResolveNineLevelsBelowTheAskedOneAndPlanThemAll) {
  ChainRig rig;
  for (int i = 0; i < 10; ++i) {
    std::vector<Dep> deps;
    if (i < 9) deps.push_back(Dep{"L" + std::to_string(i + 1), std::nullopt, "required"});
    rig.publish("L" + std::to_string(i), deps);
  }
  InstallPlanInput input;
  ASSERT_TRUE(resolve_install_candidates(rig.client(), "1.21.1", {"L0"}, {}, input.candidates, input.unavailable, false));
  EXPECT_EQ(input.candidates.size(), 9u);
  EXPECT_FALSE(input.candidates.contains("L9"));
  EXPECT_EQ(rig.modrinth.api().count("/v2/project/L9/version"), 0u);
  const ModInstallPlan plan = plan_mod_install("L0", input);
  EXPECT_EQ(plan.additions.size(), 9u);
  EXPECT_TRUE(plan.blockers.empty());  // the tenth level is neither added nor reported
}

TEST(InstallCandidates, ADependencyByVersionTakesItsProjectOrFailsOnlyTheStrictPass) {
  ChainRig rig;
  rig.publish("D", {});
  rig.publish("X", {Dep{std::nullopt, std::string("D-v"), "required"}});
  rig.publish("Y", {Dep{std::nullopt, std::string("missing-version"), "required"}});
  rig.publish("SKIPPED", {});
  CandidateMap candidates;
  std::set<std::string> unavailable;
  ASSERT_TRUE(resolve_install_candidates(rig.client(), "1.21.1", {"X", "SKIPPED", "NOPE"}, {"SKIPPED"}, candidates,
                                         unavailable, false));
  ASSERT_TRUE(candidates.contains("D"));
  EXPECT_EQ(candidates["X"].front().dependencies[0].project_id, "D");
  EXPECT_TRUE(candidates["NOPE"].empty());  // a 404 is a project without versions
  EXPECT_FALSE(candidates.contains("SKIPPED"));

  auto strict = resolve_install_candidates(rig.client(), "1.21.1", {"Y"}, {}, candidates, unavailable, false);
  ASSERT_FALSE(strict);
  EXPECT_EQ(error_code(strict.error()), std::string("not_found"));

  tess::test::LogCapture log;
  CandidateMap lenient;
  ASSERT_TRUE(resolve_install_candidates(rig.client(), "1.21.1", {"Y"}, {}, lenient, unavailable, true));
  EXPECT_FALSE(lenient["Y"].front().dependencies[0].project_id);
  auto warnings = log.events(log::Level::Warn, "tess_core::mods::api");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "could not read a dependency");
  EXPECT_EQ(*warnings[0].field("version"), "missing-version");

  rig.modrinth.rate_limit(30);
  std::set<std::string> gone;
  CandidateMap failing;
  ASSERT_TRUE(resolve_install_candidates(rig.client(), "1.21.1", {"D"}, {}, failing, gone, true));
  EXPECT_EQ(gone, std::set<std::string>{"D"});
  warnings = log.events(log::Level::Warn, "tess_core::mods::api");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].message, "could not read versions");
  EXPECT_EQ(*warnings[1].field("project"), "D");
}

}  // namespace
}  // namespace tess::mods

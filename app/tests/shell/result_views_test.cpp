#include <gtest/gtest.h>

#include "json/json.hpp"
#include "shell/result_views.hpp"

namespace tess::shell {
namespace {

TEST(ResultViews, AbsentValuesAreNullAndEveryKeyStays) {
  EXPECT_EQ(json::write_compact(ModsOverview{"1.21.1", std::nullopt, std::nullopt, {}, {}, false}),
            R"({"minecraft":"1.21.1","loader":null,"pack":null,"installed":[],"manual":[],"pending":false})");
  ModsOverview with_lock{"1.21.1", "0.16.9", PackView{"Pack", "1.2", 0, {}}, {}, {"own.jar"}, true};
  with_lock.installed.push_back(InstalledModView{"P1", "sodium", "Sodium", "fast", std::nullopt, "v1", false, true,
                                                 true, false});
  EXPECT_EQ(json::write_compact(with_lock),
            R"({"minecraft":"1.21.1","loader":"0.16.9","pack":{"name":"Pack","versionNumber":"1.2","modCount":0,"files":[]},)"
            R"("installed":[{"project":"P1","slug":"sodium","name":"Sodium","description":"fast","iconUrl":null,"version":"v1",)"
            R"("enabled":false,"explicit":true,"stale":true,"providedByPack":false}],"manual":["own.jar"],"pending":true})");
  EXPECT_EQ(json::write_compact(SearchPageView{{SearchHitView{"P", "s", "T", "d", std::nullopt, 18446744073709551615ull,
                                                              "a", HitState::InPack}},
                                               4000000000u, 20}),
            R"({"hits":[{"project":"P","slug":"s","title":"T","description":"d","iconUrl":null,)"
            R"("downloads":18446744073709551615,"author":"a","state":"inPack"}],"total":4000000000,"offset":20})");
}

TEST(ResultViews, BlockersAreTaggedByKindFirst) {
  InstallPlan plan{{"A"}, {}, {InstallConflict{"B", "C"}}, false};
  plan.blockers.push_back(InstallBlocker{MissingDependency{"A", "D"}});
  plan.blockers.push_back(InstallBlocker{NoCompatibleVersion{"E"}});
  plan.blockers.push_back(InstallBlocker{AlreadyInPack{"F"}});
  plan.blockers.push_back(InstallBlocker{Unavailable{"G"}});
  EXPECT_EQ(json::write_compact(plan),
            R"({"adds":["A"],"blockers":[{"kind":"missingDependency","project":"A","dep":"D"},)"
            R"({"kind":"noCompatibleVersion","project":"E"},{"kind":"alreadyInPack","project":"F"},)"
            R"({"kind":"unavailable","project":"G"}],"conflicts":[{"project":"B","with":"C"}],"installable":false})");
}

TEST(ResultViews, ImportSourcesVersionsAndDeviceCode) {
  ModImportSource source{"Tessaly", "survie", "/m", {}, {}, 0};
  source.mods.push_back(ModImportCandidate{"P", "", "P", "https://i/x.png", "a.jar", "1.0", HitState::Installable});
  source.incompatible.push_back(ModImportEntry{"Q", "Q", std::nullopt, "b.jar", "2.0"});
  EXPECT_EQ(json::write_compact(source),
            R"({"launcher":"Tessaly","instance":"survie","path":"/m","mods":[{"project":"P","slug":"","title":"P",)"
            R"("iconUrl":"https://i/x.png","fileName":"a.jar","versionNumber":"1.0","state":"installable"}],)"
            R"("incompatible":[{"project":"Q","title":"Q","iconUrl":null,"fileName":"b.jar","versionNumber":"2.0"}],"skipped":0})");
  EXPECT_EQ(json::write_compact(ProjectVersionsView{"P", {VersionView{"v", "1.0", "release", "2024-01-01T00:00:00Z"}}}),
            R"({"project":"P","versions":[{"id":"v","name":"1.0","versionType":"release","datePublished":"2024-01-01T00:00:00Z"}]})");
  EXPECT_EQ(json::write_compact(DeviceCodeView{"ABCD", "https://v", "https://v?otc=ABCD", 900}),
            R"({"userCode":"ABCD","verificationUri":"https://v","directUri":"https://v?otc=ABCD","expiresInSecs":900})");
}

}  // namespace
}  // namespace tess::shell

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "mods_rig.hpp"

namespace tess::shell::testing {
namespace {

using test::FakeModrinth;

TEST(ModsReadCommands, RefuseAModeTheCatalogDoesNotKnowWithTheModsCode) {
  ModsShellRig m;
  const std::string refused = R"({"err":{"code":"mods","message":"unknown mode nope"}})";
  EXPECT_EQ(m.rig.call("mods_overview", R"({"modeId":"nope"})"), refused);
  EXPECT_EQ(m.rig.call("mods_search", R"({"modeId":"nope","query":"","category":null,"sort":"relevance","offset":0})"),
            refused);
  EXPECT_EQ(m.rig.call("mods_project", R"({"modeId":"nope","project":"x"})"), refused);
  EXPECT_EQ(m.rig.call("mods_updates", R"({"modeId":"nope"})"), refused);
  EXPECT_EQ(m.modrinth.api_requests(), 0u);
}

TEST(ModsReadCommands, OverviewAnswersThePageForm) {
  ModsShellRig m;
  m.write("mods.json", mods_json(mod_entry("P1", "v1") + "," + mod_entry("P2", "v2", false, R"(["P1"])")));
  m.write("mods/own.jar", "x");
  m.write("mods/own.jar.part", "x");
  EXPECT_EQ(m.rig.call("mods_overview", R"({"modeId":"alpha"})"),
            R"({"ok":{"minecraft":"1.21.1","loader":null,"pack":null,"installed":[)"
            R"({"project":"P1","slug":"P1","name":"P1","description":"","iconUrl":null,"version":"v1","enabled":true,)"
            R"("explicit":true,"stale":false,"providedByPack":false},)"
            R"({"project":"P2","slug":"P2","name":"P2","description":"","iconUrl":null,"version":"v2","enabled":true,)"
            R"("explicit":false,"stale":false,"providedByPack":false}],"manual":["own.jar"],"pending":false}})");

  m.write("mods.lock.json",
          R"({"schema":1,"minecraft":"1.21.1","loader":{"kind":"fabric","version":"0.16.9"},)"
          R"("pack":{"project":"pk","versionId":"v","versionNumber":"3.0","mrpackSha1":"ab","name":"Pack"},)"
          R"("files":[{"path":"mods/a.jar","sha1":"ab","size":1,"url":null,"origin":"pack","project":"P1"},)"
          R"({"path":"mods/own.jar","sha1":"ab","size":1,"url":null,"origin":"player","project":"P2","stale":true}]})");
  const std::string answer = m.rig.call("mods_overview", R"({"modeId":"alpha"})");
  EXPECT_NE(answer.find(R"("loader":"0.16.9","pack":{"name":"Pack","versionNumber":"3.0","modCount":1,"files":["a.jar"]})"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"("stale":false,"providedByPack":true})"), std::string::npos) << answer;
  EXPECT_NE(answer.find(R"("stale":true,"providedByPack":false}],"manual":[],)"), std::string::npos) << answer;

  m.write("mods.json", "{");
  EXPECT_EQ(m.rig.call("mods_overview", R"({"modeId":"alpha"})").rfind(R"({"err":{"code":"invalid_data",)", 0), 0u);
}

TEST(ModsReadCommands, SearchAsksForTheModesGameVersionAndMarksTheHits) {
  ModsShellRig m;
  m.write("mods.json", mods_json(mod_entry("AANobbMI", "v1")));
  const std::string answer = m.rig.call(
      "mods_search", R"({"modeId":"alpha","query":"é s","category":"","sort":"relevance","offset":24})");
  ASSERT_EQ(answer.rfind(R"({"ok":{"hits":[{"project":"P7dR8mSH","slug":"fabric-api","title":"Fabric API",)", 0), 0u)
      << answer;
  EXPECT_NE(answer.find(R"("author":"modmuss50","state":"installable"})"), std::string::npos);
  EXPECT_NE(answer.find(R"("author":"jellysquid3","state":"installed"})"), std::string::npos);
  const auto sent = m.modrinth.api().requests("/v2/search");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target,
            "/v2/search?query=%C3%A9%20s&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C"
            "%5B%22versions%3A1.21.1%22%5D%2C%5B%22categories%3A%22%5D%5D&index=relevance&offset=24&limit=24");
}

TEST(ModsReadCommands, ProjectAndUpdatesFollowTheModesGameVersion) {
  ModsShellRig m;
  EXPECT_EQ(m.rig.call("mods_project", R"({"modeId":"alpha","project":"gvQqBUqZ"})"),
            R"({"ok":{"project":"gvQqBUqZ","versions":[]}})");
  EXPECT_EQ(m.rig.call("mods_project", R"({"modeId":"alpha","project":"unknown"})"),
            R"({"err":{"code":"not_found","message":"HTTP 404 for )" + m.modrinth.api_base() +
                R"(/project/unknown/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.1%22%5D"}})");

  m.modrinth.add_version({"gvQqBUqZ", "NEW1", "mc1.21.1-0.14.0", "beta", "2024-09-01T00:00:00Z", {"1.21.1"}, {"fabric"},
                          "lithium.jar", "jar"});
  EXPECT_EQ(m.rig.call("mods_project", R"({"modeId":"alpha","project":"gvQqBUqZ"})"),
            R"({"ok":{"project":"gvQqBUqZ","versions":[{"id":"NEW1","name":"mc1.21.1-0.14.0","versionType":"beta",)"
            R"("datePublished":"2024-09-01T00:00:00Z"}]}})");

  EXPECT_EQ(m.rig.call("mods_updates", R"({"modeId":"alpha"})"), R"({"ok":{}})");
  m.write("mods.json", mods_json(mod_entry("gvQqBUqZ", "OLD") + "," + mod_entry("gone", "x")));
  EXPECT_EQ(m.rig.call("mods_updates", R"({"modeId":"alpha"})"), R"({"ok":{"gvQqBUqZ":"NEW1"}})");
}

std::string search_args(const std::string& query) {
  return R"({"modeId":"alpha","query":")" + query + R"(","category":null,"sort":"relevance","offset":0})";
}

// Modrinth reads wait on the peer on threads of their own: with a two-thread task pool (a small machine)
// and a dozen of them held by a Modrinth that sends a byte every 20 s, "Arrêter" and the feed still answer.
TEST(ModsReadCommands, ReadsHeldByATricklingModrinthLeaveStopAndTheFeedAnswered) {
  ModsShellRig m;
  m.rig.task_threads = 2;
  m.rig.restart();
  m.modrinth.api().slow_down(1, std::chrono::seconds(20));
  std::vector<std::future<std::string>> held;
  for (int i = 0; i < 12; ++i) {
    held.push_back(m.rig.call_async("mods_project", R"({"modeId":"alpha","project":"gvQqBUqZ"})"));
  }
  // Four of them (the Modrinth permits) are on the peer, the others wait for a permit.
  const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
  while (m.modrinth.api_requests() < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(m.modrinth.api_requests(), 4u);

  EXPECT_EQ(m.rig.call("stop_game"), R"({"ok":null})");
  EXPECT_NE(m.rig.call("get_feed"), "(no answer)");
  for (auto& answer : held) EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  m.modrinth.api().release_all();
  for (auto& answer : held) EXPECT_EQ(ShellRig::wait(answer).rfind(R"({"err":{"code":"network",)", 0), 0u);
}

// The panel shows only its latest search: each newer one cancels the one it replaces, which answers
// "cancelled" at once and gives its Modrinth permit back instead of waiting on the peer.
TEST(ModsReadCommands, ANewerSearchCancelsTheOneItReplaces) {
  ModsShellRig m;
  m.modrinth.api().slow_down(1, std::chrono::seconds(20));
  std::vector<std::future<std::string>> searches;
  for (int i = 0; i < 12; ++i) searches.push_back(m.rig.call_async("mods_search", search_args("q" + std::to_string(i))));
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(ShellRig::wait(searches[i]), R"({"err":{"code":"cancelled","message":"cancelled"}})") << i;
  }
  EXPECT_NE(searches[11].wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_LE(m.rig.state->launcher->modrinth_limiter().in_use(), 1u);
  m.modrinth.api().release_all();
  EXPECT_EQ(ShellRig::wait(searches[11]).rfind(R"({"err":{"code":"network",)", 0), 0u);
}

}  // namespace
}  // namespace tess::shell::testing

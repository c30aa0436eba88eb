#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "mods_rig.hpp"
#include "net/request.hpp"
#include "shell/catalog_tasks.hpp"
#include "support/fake_web_api.hpp"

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

// A hundred of the page's Modrinth reads, more than the blocking pool has threads, held by a Modrinth that
// does not answer: a few wait on the peer and the others wait for their turn without a thread, so the
// page's quick reads, each of another service, and "Arrêter" answer while every one of them still waits
// (here on a two-thread task pool, a small machine).
TEST(ModsReadCommands, AHundredHeldReadsLeaveThePagesQuickReadsAnswered) {
  FakeModrinth modrinth;
  test::FakeHttpServer web;
  const test::FakeWebApi web_api(web);
  ShellRig rig([&](launcher::LauncherSettings& settings) {
    settings.endpoints = web_api.endpoints();
    settings.endpoints.modrinth_api_base = modrinth.api_base();
    settings.client.proxy = {};
  });
  rig.task_threads = 2;
  rig.restart();
  rig.serve_art();
  const std::string held = "/v2/project/" + std::string(FakeModrinth::kLithium) + "/version";
  const HeldReplies holding(modrinth.api(), held);
  const std::string read = R"({"modeId":"alpha","project":")" + std::string(FakeModrinth::kLithium) + R"("})";
  std::vector<std::future<std::string>> reads;
  for (std::size_t i = 0; i < 100; ++i) reads.push_back(rig.call_async("mods_project", read));
  ASSERT_TRUE(modrinth.api().wait_for_count(held, 3));

  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"get_feed", "{}"},
           {"get_player_counts", "{}"},
           {"get_discord_online", "{}"},
           {"get_mode_news", R"({"modeId":"alpha"})"},
           {"begin_microsoft_login", "{}"},
           {"stop_game", "{}"}}) {
    ASSERT_NE(rig.call(command, args), "(no answer)") << command;
  }
  auto art = std::make_shared<std::promise<desktop::SchemeResponse>>();
  auto picture = art->get_future();
  serve_art_request(*rig.app, "tess-art://localhost/" + net::percent_encode(rig.service.url("/v1/art/alpha-icon.png")),
                    desktop::SchemeReply([art](desktop::SchemeResponse r) { art->set_value(std::move(r)); }));
  ASSERT_EQ(picture.wait_for(test::kPatience), std::future_status::ready) << "the art";
  EXPECT_EQ(picture.get().status, 200);

  EXPECT_EQ(modrinth.api().count(held), 3u);
  for (auto& answer : reads) EXPECT_FALSE(ShellRig::answered(answer));
  modrinth.api().release_all();
  for (auto& answer : reads) EXPECT_NE(ShellRig::wait(answer), "(no answer)");
}

// The page cancels the reads of a panel that closed or of a project no longer shown: a read waiting on the
// peer and one still waiting for its turn both answer "cancelled" at once, and their places go to the next
// reads; the others wait on.
TEST(ModsReadCommands, AReadThePageCancelsEndsAtOnce) {
  ModsShellRig m;
  const std::string held = "/v2/project/" + std::string(FakeModrinth::kLithium) + "/version";
  const HeldReplies holding(m.modrinth.api(), held);
  const std::string read = R"({"modeId":"alpha","project":")" + std::string(FakeModrinth::kLithium) + R"("})";
  std::vector<std::future<std::string>> reads;
  for (int i = 0; i < 4; ++i) reads.push_back(m.rig.call_async("mods_project", read, "read " + std::to_string(i)));
  ASSERT_TRUE(m.modrinth.api().wait_for_count(held, 3));  // the fourth waits for its turn

  const std::string cancelled = R"({"err":{"code":"cancelled","message":"cancelled"}})";
  m.rig.cancel("read 3");
  EXPECT_EQ(ShellRig::wait(reads[3]), cancelled);
  m.rig.cancel("read 0");
  EXPECT_EQ(ShellRig::wait(reads[0]), cancelled);
  m.rig.cancel("no such read");
  const std::string other = R"({"modeId":"alpha","project":")" + std::string(FakeModrinth::kSodium) + R"("})";
  EXPECT_NE(m.rig.call("mods_project", other), "(no answer)");
  EXPECT_EQ(m.modrinth.api().count("/v2/project/" + std::string(FakeModrinth::kSodium) + "/version"), 1u);
  EXPECT_FALSE(ShellRig::answered(reads[1]));
  EXPECT_FALSE(ShellRig::answered(reads[2]));
  EXPECT_EQ(m.modrinth.api().count(held), 3u);
}

// A reloaded page names its calls anew: when a call of the page before ends after a new call took its name,
// the new call can still be cancelled by it.
TEST(ModsReadCommands, ANameTakenByANewerCallStillCancelsIt) {
  ModsShellRig m;
  const HeldReplies searching(m.modrinth.api(), "/v2/search", "{}");
  const std::string held = "/v2/project/" + std::string(FakeModrinth::kLithium) + "/version";
  const HeldReplies holding(m.modrinth.api(), held);
  auto before_reload = m.rig.call_async("mods_search", search_args("a"), "1");
  ASSERT_TRUE(m.modrinth.api().wait_for_count("/v2/search", 1));
  auto after_reload = m.rig.call_async(
      "mods_project", R"({"modeId":"alpha","project":")" + std::string(FakeModrinth::kLithium) + R"("})", "1");
  ASSERT_TRUE(m.modrinth.api().wait_for_count(held, 1));
  auto newer_search = m.rig.call_async("mods_search", search_args("b"));  // ends the call of the page before

  const std::string cancelled = R"({"err":{"code":"cancelled","message":"cancelled"}})";
  EXPECT_EQ(ShellRig::wait(before_reload), cancelled);
  // Once the lane counts it gone, the call of the page before has ended, name and all.
  const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
  while (m.rig.runtime->modrinth_reads().running() > 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m.rig.cancel("1");
  EXPECT_EQ(ShellRig::wait(after_reload), cancelled);
  EXPECT_FALSE(ShellRig::answered(newer_search));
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

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <latch>
#include <memory>

#include "mods_rig.hpp"
#include "support/fake_vendor.hpp"

namespace tess::shell::testing {
namespace {

namespace stdfs = std::filesystem;
using test::FakeModrinth;

void write_bytes(const stdfs::path& path, std::string_view bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The other launchers live in a temporary home, set before the application starts any thread.
struct ModsImport : ::testing::Test {
  test::TempDir home_dir;
  stdfs::path home = home_dir / "Zoé";
  bool homed = [this] {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    return true;
  }();
  ModsShellRig m;
};

TEST_F(ModsImport, JarsSortedIntoInstallableIncompatibleAndUnknown) {
  EXPECT_EQ(m.rig.call("mods_import_sources", R"({"modeId":"nope"})"),
            R"({"err":{"code":"mods","message":"unknown mode nope"}})");
  EXPECT_EQ(m.rig.call("mods_import_sources", R"({"modeId":"alpha"})"), R"({"ok":[]})");
  EXPECT_EQ(m.modrinth.api_requests(), 0u);

  m.modrinth.add_version({.project = "PROJa", .id = "a1", .version_number = "1.0",
                          .date_published = "2030-01-01T00:00:00Z", .game_versions = {"1.20.1"},
                          .file_name = "a-1.0.jar", .content = "a one"});
  m.modrinth.add_version({.project = "PROJa", .id = "a2", .version_number = "2.0",
                          .date_published = "2030-06-01T00:00:00Z", .game_versions = {"1.21.1"},
                          .file_name = "a-2.0.jar", .content = "a two"});
  m.modrinth.add_version({.project = std::string(FakeModrinth::kLithium), .id = "li", .version_number = "9.9",
                          .date_published = "2031-01-01T00:00:00Z", .game_versions = {"1.21.1"},
                          .file_name = "lithium.jar", .content = "lithium"});
  m.modrinth.add_version({.project = "PROJb", .id = "b1", .version_number = "7", .date_published = "2030-01-01T00:00:00Z",
                          .game_versions = {"1.21.1"}, .loaders = {"forge"}, .file_name = "b.jar", .content = "b"});
  const stdfs::path vanilla_mods = home / ".minecraft" / "mods";
  write_bytes(vanilla_mods / "a-old.jar", "a one");
  write_bytes(vanilla_mods / "b-forge.jar.disabled", "b");
  write_bytes(vanilla_mods / "mystery.jar", "nobody knows");
  write_bytes(vanilla_mods / "z-a-new.jar", "a two");  // the same project again: left out
  write_bytes(vanilla_mods / "readme.txt", "x");
  const stdfs::path beta_mods = m.rig.dir / "instances" / "beta" / "mods";
  write_bytes(beta_mods / "lithium.jar", "lithium");
  write_bytes(beta_mods / "again.jar", "a one");  // offered already by the vanilla folder
  write_bytes(m.rig.dir / "instances" / "alpha" / "mods" / "own.jar", "lithium");  // the mode itself: no source
  write_bytes(home / ".local/share/PrismLauncher/instances/P/.minecraft/mods/only-known.jar", "a two");
  m.write("mods.json", mods_json(mod_entry("PROJa", "a2")));

  const std::string answer = m.rig.call("mods_import_sources", R"({"modeId":"alpha"})");
  const std::string vanilla = json::write_compact(std::string(vanilla_mods.native()));
  const std::string beta = json::write_compact(std::string(beta_mods.native()));
  ASSERT_TRUE(answer.starts_with(
      R"({"ok":[{"launcher":"Minecraft","instance":"","path":)" + vanilla +
      R"(,"mods":[{"project":"PROJa","slug":"","title":"PROJa","iconUrl":null,"fileName":"a-old.jar","versionNumber":"2.0","state":"installed"}],)"
      R"("incompatible":[{"project":"PROJb","title":"PROJb","iconUrl":null,"fileName":"b-forge.jar.disabled","versionNumber":"7"}],)"
      R"("skipped":1},{"launcher":"Tessaly","instance":"beta","path":)" + beta +
      R"(,"mods":[{"project":"gvQqBUqZ","slug":"lithium","title":"Lithium","iconUrl":)"))
      << answer;
  EXPECT_TRUE(answer.ends_with(R"(,"fileName":"lithium.jar","versionNumber":"9.9","state":"installable"}],"incompatible":[],"skipped":0}]})"))
      << answer;
  // One pair of hash lookups and one summary request for all the sources.
  EXPECT_EQ(m.modrinth.api().count("/v2/version_files"), 1u);
  EXPECT_EQ(m.modrinth.api().count("/v2/version_files/update"), 1u);
  EXPECT_EQ(m.modrinth.api().count("/v2/projects"), 1u);
}

TEST_F(ModsImport, AModrinthFailureRejectsTheCommand) {
  write_bytes(home / ".minecraft" / "mods" / "a.jar", "a");
  m.modrinth.api().serve("/v2/version_files/update", test::Reply::status_only(404));
  const std::string answer = m.rig.call("mods_import_sources", R"({"modeId":"alpha"})");
  EXPECT_TRUE(answer.starts_with(R"({"err":{"code":"not_found","message":"HTTP 404 for )")) << answer;
}

// The command hashes the jars on its own thread: it waits on no other job of the blocking pool, so it
// answers even while every other thread of that pool is taken.
TEST_F(ModsImport, AnswersWhileEveryOtherBlockingThreadIsTaken) {
  write_bytes(home / ".minecraft" / "mods" / "a.jar", "a");
  auto let_go = std::make_shared<std::promise<void>>();
  std::shared_future<void> held = let_go->get_future().share();
  struct LetGo {
    std::shared_ptr<std::promise<void>> promise;
    ~LetGo() { promise->set_value(); }
  } release{let_go};
  std::latch taken(static_cast<std::ptrdiff_t>(rt::kBlockingPoolThreads - 1));
  for (std::size_t i = 0; i + 1 < rt::kBlockingPoolThreads; ++i) {
    m.rig.runtime->blocking().post([held, &taken] {
      taken.count_down();
      held.wait();
    });
  }
  taken.wait();
  EXPECT_EQ(m.rig.call("mods_import_sources", R"({"modeId":"alpha"})").rfind(R"({"ok":[{"launcher":"Minecraft",)", 0), 0u);
}

}  // namespace
}  // namespace tess::shell::testing

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What was opened in a folder, as the kernel records it, in the order of the openings: the names of its
// files, and "" for the folder itself (listed).
class FolderOpenings {
 public:
  explicit FolderOpenings(const stdfs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) {
      ADD_FAILURE() << "cannot watch " << folder;
    }
  }
  FolderOpenings(const FolderOpenings&) = delete;
  FolderOpenings& operator=(const FolderOpenings&) = delete;
  ~FolderOpenings() { ::close(fd_); }

  // The next opening, waiting at most `test::kPatience` for it; none without one.
  std::optional<std::string> next() {
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (seen_.empty() && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 100) > 0) take_recorded();
    }
    if (seen_.empty()) return std::nullopt;
    std::string name = std::move(seen_.front());
    seen_.erase(seen_.begin());
    return name;
  }

  // The openings recorded so far and not yet taken, without waiting.
  std::vector<std::string> rest() {
    take_recorded();
    return std::exchange(seen_, {});
  }

 private:
  void take_recorded() {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        seen_.emplace_back(event->len > 0 ? event->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int fd_;
  std::vector<std::string> seen_;
};

const std::string kCancelled = R"({"err":{"code":"cancelled","message":"cancelled"}})";

// A read of the mods panel that Modrinth holds until the test ends, and a search that it answers.
const std::string kHeldPath = "/v2/project/" + std::string(FakeModrinth::kLithium) + "/version";
const std::string kHeldRead =
    R"({"modeId":"alpha","project":")" + std::string(FakeModrinth::kLithium) + R"("})";
const std::string kAnsweredPath = "/v2/search";
const std::string kAnsweredRead =
    R"({"modeId":"alpha","query":"","category":null,"sort":"relevance","offset":0})";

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
  std::optional<HeldReplies> holding;

  // Reads of the mods panel, each keeping one of the page's Modrinth read places until the test ends;
  // returns once they all wait on Modrinth.
  std::vector<std::future<std::string>> held_reads(std::size_t count) {
    holding.emplace(m.modrinth.api(), kHeldPath);
    std::vector<std::future<std::string>> reads;
    for (std::size_t i = 0; i < count; ++i) reads.push_back(m.rig.call_async("mods_project", kHeldRead));
    EXPECT_TRUE(m.modrinth.api().wait_for_count(kHeldPath, count));
    return reads;
  }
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

// The player closes the import dialog while it hashes a folder of many jars: the scan reads the jar under
// way to its end and no other, answers "cancelled", and its place among the page's Modrinth reads goes at
// once to the read waiting behind it.
TEST_F(ModsImport, AScanGivenUpWhileHashingStopsAfterTheJarUnderWayAndFreesItsPlace) {
  const stdfs::path folder = home / ".minecraft" / "mods";
  constexpr int kJars = 300;
  for (int i = 0; i < kJars; ++i) {
    write_bytes(folder / ("mod-" + std::to_string(1000 + i) + ".jar"),
                std::string(32 * 1024, static_cast<char>(i)));
  }
  write_bytes(folder / "cancelled-here.txt", "");  // no jar: only the test opens it
  std::vector<std::future<std::string>> held = held_reads(2);
  FolderOpenings openings(folder);
  auto scan = m.rig.call_async("mods_import_sources", R"({"modeId":"alpha"})", "scan");
  auto behind = m.rig.call_async("mods_search", kAnsweredRead);
  ASSERT_EQ(m.rig.runtime->modrinth_reads().waiting(), 1u);  // the scan took the last place

  std::optional<std::string> opened;
  do {
    opened = openings.next();
  } while (opened && !opened->ends_with(".jar"));
  ASSERT_TRUE(opened) << "the scan read no jar";
  m.rig.cancel("scan");
  std::ifstream(folder / "cancelled-here.txt");  // marks the moment of the cancel among the openings

  EXPECT_EQ(ShellRig::wait(scan), kCancelled);
  EXPECT_EQ(ShellRig::wait(behind).rfind(R"({"ok":)", 0), 0u);
  EXPECT_EQ(m.modrinth.api().count(kAnsweredPath), 1u);
  std::vector<std::string> rest = openings.rest();
  const auto mark = std::ranges::find(rest, "cancelled-here.txt");
  ASSERT_NE(mark, rest.end());
  const auto jars_after =
      std::count_if(mark, rest.end(), [](const std::string& name) { return name.ends_with(".jar"); });
  EXPECT_LE(jars_after, 1) << "jars read after the cancel";
  EXPECT_EQ(m.modrinth.api().count("/v2/version_files"), 0u);
  for (auto& read : held) EXPECT_FALSE(ShellRig::answered(read));
}

// A scan given up while it waits for its turn, the page's three Modrinth reads all held, answers
// "cancelled" at once and never runs: its folder is neither listed nor read, and the held reads keep their
// places.
TEST_F(ModsImport, AScanGivenUpBeforeItsTurnNeverRuns) {
  const stdfs::path folder = home / ".minecraft" / "mods";
  for (const char* name : {"a.jar", "b.jar", "c.jar"}) write_bytes(folder / name, name);
  std::vector<std::future<std::string>> held = held_reads(3);
  FolderOpenings openings(folder);
  auto scan = m.rig.call_async("mods_import_sources", R"({"modeId":"alpha"})", "scan");
  ASSERT_EQ(m.rig.runtime->modrinth_reads().waiting(), 1u);

  m.rig.cancel("scan");
  EXPECT_EQ(ShellRig::wait(scan), kCancelled);
  EXPECT_EQ(openings.rest(), std::vector<std::string>{});
  EXPECT_EQ(m.rig.runtime->modrinth_reads().running(), 3u);
  EXPECT_EQ(m.rig.runtime->modrinth_reads().waiting(), 0u);
  for (auto& read : held) EXPECT_FALSE(ShellRig::answered(read));
  EXPECT_EQ(m.modrinth.api().count(kHeldPath), 3u);
}

}  // namespace
}  // namespace tess::shell::testing

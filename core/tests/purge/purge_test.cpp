/*
 * Tests the purge of a player's data against real folders, processes and the credential key entry.
 * Most tests build a data folder in a TempDir, sometimes record a running game in it, call
 * purge_all_data, and then check three things: what stays on disk, whether the recorded process
 * was killed, and which log events were written. A recorded game comes either from a direct
 * save_running_game or from a real supervised launch. Tests that need folder permissions to bind
 * run the removal in a forked child through run_unprivileged, and one of them passes the child's
 * findings back through SharedWithChild.
 */
#include "purge/purge.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <system_error>
#include <vector>

#include "accounts/data_key.hpp"
#include "fs/data_dir.hpp"
#include "launch/running_game.hpp"
#include "launch/supervision.hpp"
#include "platform/process.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_game.hpp"
#include "support/temp_dir.hpp"

namespace tess::purge {
namespace {

namespace stdfs = std::filesystem;

// Missing parent folders are created first, so a caller can write a deep path in one call. The
// stream is a temporary, so the file is closed at the end of the statement.
void write_bytes(const stdfs::path& path, std::string_view bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A data folder with a few of the launcher's files, under a folder whose name is not ASCII.
stdfs::path filled_data_dir(const test::TempDir& dir) {
  // The last component is fs::kDataDirName. A folder with any other name is refused by the purge,
  // as AFolderItMustNotRemoveIsLeftAndReported shows.
  const auto data = dir / "Données à supprimer" / fs::kDataDirName;
  write_bytes(fs::config_file(data), "{}");
  write_bytes(fs::shared_options_file(data), "lang:fr_fr\n");
  // A file several levels down means the removal has to recurse.
  write_bytes(data / "instances" / "survie" / "mods" / "a.jar", "jar");
  return data;
}

// A stand-in for the game: a process of its own that runs until it is stopped.
platform::SpawnedProcess start_stand_in(const test::TempDir& dir) {
  // sleep 60 gives a process that has a real pid and start time and outlives any one test.
  auto spawned = platform::spawn_process(platform::ProcessSpec{"/bin/sleep", {"60"}, dir.path(), {}, std::nullopt});
  // gtest's ASSERT macros cannot be used in a function that returns a value, so a failed spawn is
  // only recorded here.
  EXPECT_TRUE(spawned) << "cannot start the stand-in: " << spawned.error();
  return std::move(*spawned);
}

// An ASSERT failing inside this void helper ends only the helper, not the calling test.
void record_game(const stdfs::path& data, std::uint32_t pid, std::uint64_t start) {
  ASSERT_TRUE(launch::save_running_game(data, launch::RunningGame{"survie", pid, start, 1'700'000'000'000}));
}

// Linear search that returns the first event whose message matches exactly, or nullptr.
const log::Event* find_event(const std::vector<log::Event>& events, std::string_view message) {
  for (const auto& e : events) {
    if (e.message == message) return &e;
  }
  return nullptr;
}
// The answer points into the list, so the list must outlive it.
const log::Event* find_event(std::vector<log::Event>&&, std::string_view) = delete;

TEST(Purge, StopsTheRecordedGameThenRemovesTheSecretsKeyAndTheDataFolder) {
  test::TempDir dir;
  const auto data = filled_data_dir(dir);
  // A 4-byte secret is written so that the test can later tell the purge cleared the entry.
  auto key = accounts::credential_key_entry();
  ASSERT_TRUE(key);
  const std::array<std::uint8_t, 4> secret{1, 2, 3, 4};
  ASSERT_TRUE(key->write(secret, "test key"));
  auto game = start_stand_in(dir);
  const auto pid = game.process.pid();
  // The exact start time is recorded, so the purge takes this pid for the recorded game.
  const auto start = platform::process_start_time(pid);
  ASSERT_TRUE(start);
  record_game(data, pid, *start);

  // The capture must exist before the purge runs to receive its events.
  test::LogCapture log;
  // An empty result means nothing was left behind. Folders that could not be removed would be
  // listed.
  EXPECT_EQ(purge_all_data(data), std::vector<stdfs::path>{});

  EXPECT_FALSE(stdfs::exists(data));
  // Only the data folder goes, not its parent.
  EXPECT_TRUE(stdfs::exists(data.parent_path()));
  EXPECT_TRUE(game.process.has_ended());
  EXPECT_EQ(game.process.collect_exit(), 128 + SIGKILL);
  auto stored = key->read();
  ASSERT_TRUE(stored);
  // The read itself succeeds, but no value is stored any more.
  EXPECT_FALSE(stored->has_value());

  const auto events = log.events();
  const auto* stopping = find_event(events, "stopping the game before removing its files");
  ASSERT_NE(stopping, nullptr);
  EXPECT_EQ(*stopping->field("pid"), std::to_string(pid));
  const auto* removing = find_event(events, "removing the data folder");
  ASSERT_NE(removing, nullptr);
  EXPECT_EQ(*removing->field("root"), data.string());
}

// The game as a launch starts and records it: the stand-in game on the machine's JVM, started under
// supervision and written to running.json by the launch itself.
TEST(Purge, StopsTheStandInGameALaunchRecordedAndRemovesItsDataFolder) {
  test::TempDir dir;
  const auto data = filled_data_dir(dir);
  const auto classes = dir / "classes";
  test::compile_stand_in_game(classes);
  const auto game_dir = data / "instances" / "survie";
  write_bytes(game_dir / "stand-in.script", "out prêt\nhang\n");
  stdfs::create_directories(game_dir / "natives");
  // The fake runtime sits under the data folder's runtimes folder, so the purge removes it too.
  // LC_ALL and stdout.encoding keep the printed line in UTF-8 so it compares equal.
  const launch::LaunchCommand command{
      test::make_fake_java_runtime(fs::java_runtimes_dir(data) / "java-runtime-delta"),
      {"-Dtess.server=play.example.test", "-Dstdout.encoding=UTF-8", "-Djava.library.path=" + (game_dir / "natives").string(),
       "-cp", classes.string(), test::kStandInMainClass, "--gameDir", game_dir.string()},
      game_dir,
      {{"LC_ALL", "C.UTF-8"}},
      std::nullopt};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<launch::GameEvent> events;
  // The callback runs on the watch's own thread. Each event is appended under the mutex, then
  // waiters are woken.
  auto watch = launch::new_game_watch(data, "survie", [&](const launch::GameEvent& e) {
    std::lock_guard lock(mutex);
    events.push_back(e);
    changed.notify_all();
  }, 1'700'000'000'000);
  auto game = launch::spawn_game(command, watch);
  ASSERT_TRUE(game) << core_error_display(game.error());
  {
    std::unique_lock lock(mutex);
    // Waiting for the first line ensures the game is running before it is recorded.
    changed.wait(lock, [&] { return !events.empty(); });
    ASSERT_EQ(events.front(), launch::GameEvent{launch::StdoutLine{"prêt"}});
  }
  // running.json is written from the live game, as a launch does. It is checked before the purge
  // so a missing record cannot pass as success.
  launch::record_running_game(data, **game);
  ASSERT_TRUE(launch::load_running_game(data));

  EXPECT_EQ(purge_all_data(data), std::vector<stdfs::path>{});

  EXPECT_FALSE(stdfs::exists(data));
  (*game)->open_gate();
  std::unique_lock lock(mutex);
  // Stdout lines may come first, so the wait is on the last event becoming Exited.
  changed.wait(lock, [&] { return std::holds_alternative<launch::Exited>(events.back().value); });
  EXPECT_EQ(events.back(), launch::GameEvent{launch::Exited{128 + SIGKILL}});
  // The game's reported end writes nothing back into the removed folder.
  EXPECT_FALSE(stdfs::exists(data));
}

// Recording the start time plus one keeps the pid but changes the identity, so the purge must
// treat the live process as another program.
TEST(Purge, ARecordedIdThatStartedAtAnotherTimeIsNeverSignalled) {
  test::TempDir dir;
  const auto data = filled_data_dir(dir);
  auto other = start_stand_in(dir);
  const auto start = platform::process_start_time(other.process.pid());
  ASSERT_TRUE(start);
  record_game(data, other.process.pid(), *start + 1);

  test::LogCapture log;
  EXPECT_EQ(purge_all_data(data), std::vector<stdfs::path>{});

  EXPECT_FALSE(stdfs::exists(data));
  EXPECT_FALSE(other.process.has_ended());
  const auto events = log.events();
  EXPECT_EQ(find_event(events, "stopping the game before removing its files"), nullptr);
  // The purge left this process running, so the test kills and reaps it itself.
  other.process.kill();
  other.process.collect_exit();
}

// A missing data folder gives an empty result, and removing an absent folder counts as success.
TEST(Purge, NothingToRemoveIsAnEmptyResult) {
  test::TempDir dir;
  EXPECT_EQ(purge_all_data(dir / fs::kDataDirName), std::vector<stdfs::path>{});
  EXPECT_TRUE(remove_dir_with_retries(dir / "absent"));
}

// Runs `body` in a child process and gives its exit status. As root the child first takes the ids of
// "nobody", so that folder permissions bind it as they bind a player.
int run_unprivileged(const std::function<int()>& body) {
  // The child leaves through _exit, so atexit handlers and buffered output inherited from the test
  // process do not run a second time.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group id is dropped before the user id, since an unprivileged process can no longer
    // change its group. Exit code 90 marks that failure apart from body's codes.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  // -1 covers a failed fork or wait, and below also death by a signal.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Purge, AFileThatCannotBeRemovedIsReportedAsLeft) {
  test::TempDir dir;
  // The temp folder is opened to all users so the child, possibly running as nobody, can create
  // files in it.
  stdfs::permissions(dir.path(), stdfs::perms::all);
  const auto data = dir / fs::kDataDirName;
  const int status = run_unprivileged([&data]() {
    // The child cannot reach the test's keyring; it should not wait for one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    const auto locked = data / "instances" / "verrouillé";
    write_bytes(locked / "options.txt", "lang:fr_fr\n");
    write_bytes(data / "config.json", "{}");
    // Without write permission on its folder, options.txt cannot be unlinked, so the folder cannot
    // go. The purge must then return the data root as left.
    stdfs::permissions(locked, stdfs::perms::owner_read | stdfs::perms::owner_exec);
    test::LogCapture log;
    if (purge_all_data(data) != std::vector<stdfs::path>{data}) return 1;
    if (!stdfs::exists(locked / "options.txt")) return 2;
    // Only Warn events from the purge's own target are kept.
    const auto warnings = log.events(log::Level::Warn, "tess_core::purge");
    const auto* warning = find_event(warnings, "data folder not fully removed");
    if (warning == nullptr || *warning->field("root") != data.string()) return 3;
    // Each failed check returns its own code, so a status other than 0 names the check.
    if (warning->field("error")->find("Permission denied") == std::string::npos) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // Write permission is restored so TempDir can delete the folder afterwards.
  stdfs::permissions(data / "instances" / "verrouillé", stdfs::perms::owner_all);
}

// Memory that a child forked from the test writes and the test reads once the child has ended.
template <class T> class SharedWithChild {
 public:
  // A MAP_SHARED anonymous page stays shared across fork, so the child's writes are visible to the
  // parent. Placement new value-initialises T in it.
  SharedWithChild()
      : value_(::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {
    if (value_ == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
    new (value_) T{};
  }
  // Only the mapping is released and T's destructor never runs, so only trivially destructible
  // types fit.
  ~SharedWithChild() { ::munmap(value_, sizeof(T)); }
  // A copy would unmap the same page twice.
  SharedWithChild(const SharedWithChild&) = delete;
  SharedWithChild& operator=(const SharedWithChild&) = delete;

  // The operator is const but yields a non-const T*, so the const seen can still be written by the
  // child.
  T* operator->() const { return static_cast<T*>(value_); }

 private:
  void* value_;
};

// A file held by another program goes once it is let go: here a folder that its owner may not change
// until the removal's clock, which only its own pauses move on, reaches the moment it is freed. Freed
// after about a second, the fourth attempt takes the whole folder, each of the three before it followed
// by a pause of 400 ms; held for three seconds, the five attempts and their four pauses all fail and the
// error names the folder.
TEST(Purge, ARemovalTriesFiveTimes400MsApartUntilTheFileIsLetGo) {
  using std::chrono::milliseconds;
  // held is the fake time at which the folder is freed, removed is the expected outcome, and
  // pauses is the exact sequence of pauses.
  struct Case {
    milliseconds held;
    bool removed;
    std::vector<milliseconds> pauses;
  };
  // Plain data, so it can live in SharedWithChild. Up to eight pauses are recorded in pauses, and
  // count says how many.
  struct Seen {
    std::array<milliseconds, 8> pauses;
    std::size_t count;
    bool removed;
    bool names_the_folder;
    int os_code;
  };
  const milliseconds p(400);
  // Held 1000: the clock reaches 400, 800, then 1200 ≥ 1000 after the third pause, so the fourth
  // attempt succeeds. Held 3000: four pauses reach only 1600, so the fifth attempt fails.
  for (const Case& c : {Case{milliseconds(1000), true, {p, p, p}}, Case{milliseconds(3000), false, {p, p, p, p}}}) {
    test::TempDir dir;
    stdfs::permissions(dir.path(), stdfs::perms::all);
    const auto data = dir / fs::kDataDirName;
    const auto held = data / "instances" / "survie" / "saves";
    const SharedWithChild<Seen> seen;
    const int status = run_unprivileged([&]() {
      write_bytes(held / "level.dat", "monde");
      write_bytes(data / "config.json", "{}");
      stdfs::permissions(held, stdfs::perms::owner_read | stdfs::perms::owner_exec);
      milliseconds clock(0);
      const Status removed = remove_dir_with_retries(data, [&](milliseconds pause) {
        // The bound keeps a runaway retry count from writing past the array.
        if (seen->count < seen->pauses.size()) seen->pauses[seen->count++] = pause;
        clock += pause;
        // Restoring owner rights once the fake clock reaches held plays the other program letting
        // go.
        if (clock >= c.held) stdfs::permissions(held, stdfs::perms::owner_all);
      });
      seen->removed = removed.has_value();
      // Path and OS code are kept only for a failure reported as error::Io. A missing OS code
      // reads as 0.
      if (const error::Io* io = removed ? nullptr : removed.error().get_if<error::Io>()) {
        seen->names_the_folder = io->path == data;
        seen->os_code = io->source.os_code.value_or(0);
      }
      // The child always exits 0. All checks run in the parent, which reads seen once the child
      // has ended.
      return 0;
    });
    ASSERT_EQ(status, 0) << "held " << c.held.count() << " ms";
    EXPECT_EQ(seen->removed, c.removed) << "held " << c.held.count() << " ms";
    EXPECT_EQ(std::vector(seen->pauses.begin(), seen->pauses.begin() + seen->count), c.pauses)
        << "held " << c.held.count() << " ms";
    EXPECT_EQ(stdfs::exists(data), !c.removed);
    if (!c.removed) {
      EXPECT_TRUE(seen->names_the_folder);
      EXPECT_EQ(seen->os_code, EACCES);
      EXPECT_TRUE(stdfs::exists(held / "level.dat"));
      // Write permission is restored so TempDir can clean up after a failed case.
      stdfs::permissions(held, stdfs::perms::owner_all);
    }
  }
}

// A folder not named fs::kDataDirName is returned as left, its files are kept, and a warning names
// it.
TEST(Purge, AFolderItMustNotRemoveIsLeftAndReported) {
  test::TempDir dir;
  const auto elsewhere = dir / "Données";
  write_bytes(elsewhere / "config.json", "{}");
  test::LogCapture log;
  EXPECT_EQ(purge_all_data(elsewhere), std::vector<stdfs::path>{elsewhere});
  EXPECT_TRUE(stdfs::exists(elsewhere / "config.json"));
  const auto events = log.events();
  const auto* warning = find_event(events, "refusing to remove the data folder");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(*warning->field("root"), elsewhere.string());
}

// A refusal is an optional reason, and empty means allowed. A relative path, "/", HOME itself, and
// any ancestor of HOME are refused. So are a path ending in "..", a name differing only in case,
// and a link that resolves to HOME. A trailing slash does not change the answer.
TEST(PurgeRoot, OnlyAnAbsoluteDataFolderOutsideTheHomeChainMayGo) {
  test::TempDir dir;
  stdfs::create_directories(dir / "maison");
  stdfs::create_symlink(dir / "maison", dir / "TessLauncher");
  struct Case {
    stdfs::path data;
    std::string home;
    bool allowed;
  };
  const std::string home = "/home/joueur";
  for (const auto& c : {Case{"/home/joueur/.local/share/TessLauncher", home, true},
                        Case{"/home/joueur/.local/share/TessLauncher/", home, true},
                        Case{"/srv/données/TessLauncher", home, true},
                        Case{"home/joueur/.local/share/TessLauncher", home, false},
                        Case{"/", home, false},
                        Case{"/home/joueur", home, false},
                        Case{"/home/joueur/.local/share/TessLauncher/..", home, false},
                        Case{"/home/joueur/.local/share/tesslauncher", home, false},
                        Case{"/home/TessLauncher", "/home/TessLauncher", false},
                        Case{"/home/TessLauncher", "/home/TessLauncher/", false},
                        Case{"/TessLauncher", "/TessLauncher/joueur", false},
                        Case{dir / "TessLauncher", (dir / "maison").string(), false},
                        Case{dir / "TessLauncher", (dir / "ailleurs").string(), true}}) {
    // HOME is the only variable answered, so each case sees just its own home.
    const platform::EnvLookup env = [&c](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return c.home;
      return std::nullopt;
    };
    EXPECT_EQ(!purge_root_refusal(c.data, env).has_value(), c.allowed) << c.data << " with HOME=" << c.home;
  }
}

}  // namespace
}  // namespace tess::purge

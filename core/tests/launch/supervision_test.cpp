#include "launch/supervision.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "fs/data_dir.hpp"
#include "instance/record.hpp"
#include "launch/crash_summary.hpp"
#include "launch/environment.hpp"
#include "launch/running_game.hpp"
#include "launch/support.hpp"
#include "launch/unwatched_game.hpp"
#include "platform/system_facts.hpp"
#include "routines/log_tail.hpp"
#include "support/descriptors_taken.hpp"
#include "support/patience.hpp"
#include "support/stand_in_game.hpp"
#include "support/temp_dir.hpp"

namespace tess::launch {
namespace {

using ::testing::ElementsAre;

// The shell's side of one game, as the shell does it: lines kept (error lines also in the tail), and on
// the exit the crash summary unless the user stopped the game.
class ShellSink {
 public:
  explicit ShellSink(bool taken_over = false) : taken_over_(taken_over) {}

  GameEventSink sink() {
    return [this](const GameEvent& event) {
      std::lock_guard lock(mutex_);
      if (const auto* out = std::get_if<StdoutLine>(&event.value)) {
        out_.push_back(out->text);
      } else if (const auto* err = std::get_if<StderrLine>(&event.value)) {
        err_.push_back(err->text);
        tail_.push(err->text);
      } else {
        ++exits_;
        exit_ = std::get<Exited>(event.value);
        summary_ = exit_crash_summary(tail_.lines(), exit_->code, stopped_, taken_over_);
      }
      cv_.notify_all();
    };
  }

  template <class Game> void stop(Game& game) {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    game.stop();
  }

  void wait_for_stdout(const std::string& line) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return std::find(out_.begin(), out_.end(), line) != out_.end() || exit_; });
  }
  Exited wait_for_exit() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return exit_.has_value(); });
    return *exit_;
  }
  bool exited() {
    std::lock_guard lock(mutex_);
    return exit_.has_value();
  }
  std::vector<std::string> out() {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::vector<std::string> err() {
    std::lock_guard lock(mutex_);
    return err_;
  }
  std::optional<std::string> summary() {
    std::lock_guard lock(mutex_);
    return summary_;
  }
  int exits() {
    std::lock_guard lock(mutex_);
    return exits_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool taken_over_;
  bool stopped_ = false;
  std::vector<std::string> out_, err_;
  routines::LogTail tail_;
  std::optional<Exited> exit_;
  std::optional<std::string> summary_;
  int exits_ = 0;
};

class Supervision : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    classes_ = new test::TempDir;
    test::compile_stand_in_game(classes_->path());
  }
  static void TearDownTestSuite() {
    delete classes_;
    classes_ = nullptr;
  }

  void SetUp() override {
    java_ = test::make_fake_java_runtime(fs::java_runtimes_dir(data()) / "java-runtime-delta");
    ASSERT_TRUE(instance::mark_installed(data(), "survie", "1.21.1"));
  }

  const std::filesystem::path& data() const { return dir_.path(); }
  std::filesystem::path game_dir() const { return data() / "instances" / "survie"; }

  void script(std::initializer_list<std::string> lines) {
    std::filesystem::create_directories(game_dir());
    std::ofstream out(game_dir() / "stand-in.script", std::ios::binary);
    for (const auto& l : lines) out << l << "\n";
  }

  // The real command line of the 1.21.1 version with the stand-in game as its main class, made to work from
  // this non-ASCII data folder even when the test runs under a locale that is not UTF-8.
  LaunchCommand command(const platform::EnvLookup& env = platform::process_env()) {
    auto version = fixture::real_version();
    version.main_class = test::kStandInMainClass;
    auto request = fixture::request_in(data(), version);
    request.prepared.java = java_;
    request.prepared.classpath = {classes_->path()};
    auto built = build_launch_command(request);
    EXPECT_TRUE(built) << core_error_display(built.error());
    return use_ascii_data_root(*built, data(), env);
  }

  std::unique_ptr<TrackedGame> start(ShellSink& shell, std::uint64_t started_ms = platform::now_ms()) {
    auto watch = new_game_watch(data(), "survie", shell.sink(), started_ms);
    auto game = spawn_game(command(), watch);
    EXPECT_TRUE(game) << core_error_display(game.error());
    record_running_game(data(), **game);
    return std::move(*game);
  }

  std::uint64_t playtime() { return instance::instance_playtime(data(), "survie").value(); }

  static test::TempDir* classes_;
  test::TempDir dir_;
  std::filesystem::path java_;
};

test::TempDir* Supervision::classes_ = nullptr;

TEST_F(Supervision, GameStartsFromTheCommandLineAndItsLinesArriveInOrder) {
  script({"out un", "err deux", "out trois", "hex-out 610d0a620a0a", "hex-err ff41", "out été", "exit 0"});
  ShellSink shell;
  const auto started = platform::now_ms() - 5000;
  auto game = start(shell, started);
  EXPECT_EQ(load_running_game(data()),
            (RunningGame{"survie", game->pid(), *platform::process_start_time(game->pid()), started}));
  game->open_gate();

  EXPECT_EQ(shell.wait_for_exit(), Exited{0});
  EXPECT_THAT(shell.out(), ElementsAre("un", "trois", "a", "b", "", "été"));
  EXPECT_THAT(shell.err(), ElementsAre("deux", "\uFFFDA"));
  EXPECT_EQ(shell.summary(), std::nullopt);
  EXPECT_EQ(load_running_game(data()), std::nullopt);
  EXPECT_GE(playtime(), 5000u);
}

TEST_F(Supervision, NonAsciiDataFolderNeedsTheUtf8Locale) {
  // Under a plain C locale the JVM cannot name the game folder; the launcher's locale makes it work.
  script({"out prêt", "exit 0"});
  platform::EnvLookup c_locale = [](std::string_view name) -> std::optional<std::string> {
    if (name == "LC_ALL") return "C";
    return std::nullopt;
  };
  ASSERT_TRUE(std::any_of(data().native().begin(), data().native().end(), [](char c) { return c & 0x80; }));
  for (bool fixed : {false, true}) {
    ShellSink shell;
    auto cmd = command(c_locale);
    cmd.env_overrides.insert(cmd.env_overrides.begin(), platform::EnvVar{"LC_ALL", "C"});
    if (!fixed) cmd.env_overrides.resize(1);
    auto game = spawn_game(cmd, new_game_watch(data(), "survie", shell.sink(), platform::now_ms()));
    ASSERT_TRUE(game);
    (*game)->open_gate();
    auto exit = shell.wait_for_exit();
    if (fixed) {
      EXPECT_EQ(exit, Exited{0}) << ::testing::PrintToString(shell.err());
      EXPECT_THAT(shell.out(), ElementsAre("prêt"));
    } else {
      EXPECT_NE(exit, Exited{0});
    }
  }
}

TEST_F(Supervision, ExitIsHeldUntilTheGameIsRegistered) {
  script({"out vite", "exit 0"});
  ShellSink shell;
  auto game = start(shell);
  // The process ends and is collected: its /proc entry goes away, then the report waits for the gate.
  while (std::filesystem::exists("/proc/" + std::to_string(game->pid()))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(shell.exited());
  EXPECT_TRUE(load_running_game(data()));
  game->open_gate();
  EXPECT_EQ(shell.wait_for_exit(), Exited{0});
  EXPECT_THAT(shell.out(), ElementsAre("vite"));
}

TEST_F(Supervision, StopEndsTheGameWithoutACrashSummary) {
  script({"err [Render thread/WARN]: something odd", "out prêt", "hang"});
  ShellSink shell;
  auto game = start(shell);
  game->open_gate();
  shell.wait_for_stdout("prêt");
  shell.stop(*game);
  game->stop();  // a second stop does nothing
  auto exit = shell.wait_for_exit();
  EXPECT_NE(exit.code, 0);
  EXPECT_EQ(shell.summary(), std::nullopt);
  EXPECT_EQ(load_running_game(data()), std::nullopt);
  EXPECT_EQ(shell.exits(), 1);
}

TEST_F(Supervision, CrashGivesTheSummaryOfItsCause) {
  struct Case {
    std::initializer_list<std::string> lines;
    std::optional<std::int32_t> code;
    std::string summary;
  };
  const Case cases[] = {
      {{"err [main/INFO]: chargement", "crash"}, 1, "IOException: disk full"},
      {{"err [main/INFO]: chargement", "exit 1"}, 1, "le jeu s'est fermé avec le code 1"},
  };
  for (const auto& c : cases) {
    script(c.lines);
    ShellSink shell;
    auto game = start(shell);
    game->open_gate();
    EXPECT_EQ(shell.wait_for_exit(), Exited{c.code});
    EXPECT_EQ(shell.summary(), c.summary);
  }
}

TEST_F(Supervision, DroppedHandleStopsTheGameAndLetsTheExitThrough) {
  script({"out prêt", "hang"});
  ShellSink shell;
  auto game = start(shell);
  shell.wait_for_stdout("prêt");
  game.reset();
  EXPECT_NE(shell.wait_for_exit().code, 0);
}

TEST_F(Supervision, GameLeftRunningOutlivesItsHandle) {
  script({"out prêt", "hang"});
  ShellSink shell;
  auto game = start(shell);
  shell.wait_for_stdout("prêt");
  const auto record = load_running_game(data());
  ASSERT_TRUE(record);
  game->leave_running();
  game.reset();
  // Still running: a later launcher run takes it over and can stop it.
  ShellSink next(true);
  auto taken = reattach_game(data(), *record, next.sink()).value();
  ASSERT_NE(taken, nullptr);
  taken->open_gate();
  taken->stop();
  EXPECT_EQ(next.wait_for_exit(), Exited{std::nullopt});
  EXPECT_FALSE(shell.exited());  // the first watcher was never let through
}

TEST_F(Supervision, MissingJavaIsTheAntivirusError) {
  ShellSink shell;
  auto cmd = command();
  cmd.program = data() / "shared/java/absent/bin/java";
  auto game = spawn_game(cmd, new_game_watch(data(), "survie", shell.sink(), 0));
  ASSERT_FALSE(game);
  EXPECT_EQ(game.error(), CoreError(error::Antivirus{cmd.program}));
}

// A game left running by an earlier launcher: started here without supervision, recorded in running.json,
// then taken over as the next launcher would at start-up.
class TakeOver : public Supervision {
 protected:
  RunningGame leave_running(std::uint64_t started_ms) {
    const auto cmd = command();
    auto spawned = platform::spawn_process(
        platform::ProcessSpec{cmd.program, cmd.arguments, cmd.working_dir, cmd.env_overrides, std::nullopt});
    EXPECT_TRUE(spawned);
    earlier_ = std::make_unique<platform::SpawnedProcess>(std::move(*spawned));
    // Only a running JVM has replaced the script's shell: wait for its first line.
    char c;
    while (::read(earlier_->stdout_pipe.get(), &c, 1) == 1 && c != '\n') {
    }
    RunningGame record{"survie", earlier_->process.pid(), *platform::process_start_time(earlier_->process.pid()),
                       started_ms};
    EXPECT_TRUE(save_running_game(data(), record));
    return record;
  }

  void TearDown() override {
    if (earlier_) {
      earlier_->process.kill();
      earlier_->process.collect_exit();
    }
  }

  std::unique_ptr<platform::SpawnedProcess> earlier_;
};

TEST_F(TakeOver, GameThatExitsOnItsOwnIsSeenWithoutCodeAndItsWholePlaytime) {
  script({"out prêt", "wait-file fin", "exit 3"});
  const auto started = platform::now_ms() - 60000;
  leave_running(started);
  auto record = load_running_game(data());
  ASSERT_TRUE(record);

  ShellSink shell(/*taken_over=*/true);
  auto game = reattach_game(data(), *record, shell.sink()).value();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->pid(), record->pid);
  game->open_gate();
  std::ofstream(game_dir() / "fin") << "";

  EXPECT_EQ(shell.wait_for_exit(), Exited{std::nullopt});
  EXPECT_EQ(shell.summary(), std::nullopt);
  EXPECT_EQ(load_running_game(data()), std::nullopt);
  EXPECT_GE(playtime(), 60000u);
}

TEST_F(TakeOver, StopEndsATakenOverGame) {
  script({"out prêt", "hang"});
  auto record = leave_running(platform::now_ms());
  ShellSink shell(true);
  auto game = reattach_game(data(), record, shell.sink()).value();
  ASSERT_NE(game, nullptr);
  game->open_gate();
  shell.stop(*game);
  EXPECT_EQ(shell.wait_for_exit(), Exited{std::nullopt});
  EXPECT_TRUE(earlier_->process.has_ended());
}

// The game is found running but cannot be watched: the take-over fails, and the game, still running, is
// neither reported gone nor forgotten.
TEST_F(TakeOver, NoDescriptorToWatchTheGameIsAnErrorAndTheGameStaysRecorded) {
  script({"out prêt", "hang"});
  auto record = leave_running(platform::now_ms());
  ShellSink shell(true);
  // None to open the process with; then room for its handle and the read of its start time, none for the
  // stop and gate signals.
  for (int spare : {0, 2}) {
    auto taken = [&] {
      test::DescriptorsTaken all_but(spare);
      return reattach_game(data(), record, shell.sink());
    }();
    ASSERT_FALSE(taken) << spare;
    EXPECT_EQ(taken.error(), CoreError(error::Launch{"no descriptor left to watch the game"})) << spare;
    EXPECT_EQ(load_running_game(data()), record) << spare;
  }
  EXPECT_FALSE(earlier_->process.has_ended());
  EXPECT_FALSE(shell.exited());

  // The next try, with descriptors to spare, takes it over.
  auto again = reattach_game(data(), record, shell.sink());
  ASSERT_TRUE(again && *again) << (again ? "gone" : core_error_display(again.error()));
  (*again)->open_gate();
  shell.stop(**again);
  EXPECT_EQ(shell.wait_for_exit(), Exited{std::nullopt});
}

// Nothing waits on an unwatched game: its end is found by a look, reported once the shell has registered
// the game, and only once, with the time played since the recorded start.
TEST_F(TakeOver, UnwatchedGameIsReportedOnceItsEndIsSeen) {
  script({"out prêt", "wait-file fin", "exit 3"});
  auto record = leave_running(platform::now_ms() - 60000);
  ShellSink shell(true);
  UnwatchedGame game(data(), record, shell.sink());
  EXPECT_FALSE(game.report_if_ended());
  game.open_gate();
  {
    // A look that cannot read the process's state takes it for running.
    test::DescriptorsTaken all(0);
    EXPECT_FALSE(game.report_if_ended());
  }
  EXPECT_FALSE(game.report_if_ended());
  std::ofstream(game_dir() / "fin") << "";
  ASSERT_EQ(earlier_->process.wait(nullptr, test::kPatience), platform::ProcessHandle::Wait::Ended);
  EXPECT_FALSE(shell.exited());

  EXPECT_TRUE(game.report_if_ended());
  EXPECT_EQ(shell.wait_for_exit(), Exited{std::nullopt});
  EXPECT_EQ(shell.summary(), std::nullopt);
  EXPECT_EQ(load_running_game(data()), std::nullopt);
  EXPECT_GE(playtime(), 60000u);
  EXPECT_TRUE(game.report_if_ended());
  EXPECT_EQ(shell.exits(), 1);
}

TEST_F(TakeOver, UnwatchedGameIsHeldBackUntilRegistered) {
  script({"out prêt", "exit 0"});
  auto record = leave_running(platform::now_ms());
  ShellSink shell(true);
  UnwatchedGame game(data(), record, shell.sink());
  ASSERT_EQ(earlier_->process.wait(nullptr, test::kPatience), platform::ProcessHandle::Wait::Ended);
  EXPECT_FALSE(game.report_if_ended());
  EXPECT_FALSE(shell.exited());
  EXPECT_EQ(load_running_game(data()), record);
  game.open_gate();
  EXPECT_TRUE(game.report_if_ended());
  EXPECT_EQ(shell.wait_for_exit(), Exited{std::nullopt});
}

TEST_F(TakeOver, StopEndsAnUnwatchedGame) {
  script({"out prêt", "hang"});
  auto record = leave_running(platform::now_ms());
  ShellSink shell(true);
  UnwatchedGame game(data(), record, shell.sink());
  game.open_gate();
  shell.stop(game);
  ASSERT_EQ(earlier_->process.wait(nullptr, test::kPatience), platform::ProcessHandle::Wait::Ended);
  EXPECT_EQ(earlier_->process.collect_exit(), 128 + SIGKILL);
  EXPECT_TRUE(game.report_if_ended());
  EXPECT_EQ(shell.wait_for_exit(), Exited{std::nullopt});
  EXPECT_EQ(shell.summary(), std::nullopt);
}

TEST_F(TakeOver, RecycledProcessIdIsNeverSignalled) {
  script({"out prêt", "hang"});
  auto record = leave_running(platform::now_ms());
  record.process_start += 1;  // the id now belongs to a process started at another time
  ASSERT_TRUE(save_running_game(data(), record));
  ShellSink shell(true);
  EXPECT_EQ(reattach_game(data(), record, shell.sink()).value(), nullptr);
  EXPECT_EQ(load_running_game(data()), std::nullopt);
  EXPECT_FALSE(earlier_->process.has_ended());
  EXPECT_FALSE(shell.exited());

  // Nor by the stop of an unwatched game: the recorded game is over. The process is then ended here with
  // a signal of its own, which is the one that ends it.
  ASSERT_TRUE(save_running_game(data(), record));
  UnwatchedGame unwatched(data(), record, shell.sink());
  unwatched.open_gate();
  unwatched.stop();
  EXPECT_TRUE(unwatched.report_if_ended());
  EXPECT_EQ(shell.wait_for_exit(), Exited{std::nullopt});
  ASSERT_EQ(::kill(static_cast<pid_t>(earlier_->process.pid()), SIGTERM), 0);
  EXPECT_EQ(earlier_->process.collect_exit(), 128 + SIGTERM);
}

}  // namespace
}  // namespace tess::launch

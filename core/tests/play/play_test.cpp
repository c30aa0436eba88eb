// The play task from the checks to a running stand-in game: the saved install without network, the
// pipeline when something is missing, the Microsoft identity, and what fails.

#include "launch/play.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include "instance/record.hpp"
#include "install/layout.hpp"
#include "launch/running_game.hpp"
#include "play/play_rig.hpp"
#include "support/log_capture.hpp"
#include "support/patience.hpp"

namespace tess::launch {
namespace {

using install::InstallStage;
using install::test::ProgressLog;
using test::GameLog;
using test::PlayRig;

class Play : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    classes_ = new tess::test::TempDir;
    tess::test::compile_stand_in_game(classes_->path());
  }
  static void TearDownTestSuite() {
    delete classes_;
    classes_ = nullptr;
  }

  static tess::test::TempDir* classes_;
  PlayRig rig{classes_->path()};
};

tess::test::TempDir* Play::classes_ = nullptr;

bool finished(const ProgressLog& progress) {
  const auto records = progress.records();
  return std::any_of(records.begin(), records.end(), [](const install::InstallProgress& p) {
    return std::holds_alternative<install::FinishedProgress>(p.value);
  });
}

// What a play that took the saved install reports: no stage of the pipeline.
const std::vector<std::string> kSavedInstallProgress{R"({"kind":"stage","stage":"launching"})",
                                                      R"({"kind":"finished"})"};

bool ran_the_pipeline(const ProgressLog& progress) {
  const auto stages = progress.stages();
  return std::find(stages.begin(), stages.end(), InstallStage::ResolvingVersion) != stages.end();
}

std::string read_text(const std::filesystem::path& file) { return install::test::read_file(file); }

void write_text(const std::filesystem::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void replace_in(const std::filesystem::path& file, std::string_view from, std::string_view to) {
  std::string text = read_text(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << file;
  text.replace(at, from.size(), to);
  write_text(file, text);
}

// The command line of a running process, one argument per element.
std::vector<std::string> command_line(std::uint32_t pid) {
  std::vector<std::string> args;
  std::string all = read_text(std::filesystem::path("/proc") / std::to_string(pid) / "cmdline");
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

// The game's command line once the stand-in's JVM runs in place of the script that started it.
std::vector<std::string> game_command_line(std::uint32_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + tess::test::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto args = command_line(pid);
    if (!args.empty() && std::filesystem::path(args[0]).filename() == "java") return args;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {"<the game did not start>"};
}

TEST_F(Play, AFirstPlayInstallsAndStartsTheGameASecondOneSendsNoRequestAtAll) {
  rig.script({"out bonjour", "exit 0"});
  ProgressLog first;
  GameLog first_game;
  EXPECT_EQ(rig.play_to_the_end(first, first_game), Exited{0});
  EXPECT_THAT(first_game.out(), ::testing::ElementsAre("bonjour")) << ::testing::PrintToString(first_game.err());
  EXPECT_THAT(first.stages(), ::testing::Contains(InstallStage::Assets));
  EXPECT_EQ(first.stages().back(), InstallStage::Launching);
  EXPECT_EQ(first.json().back(), R"({"kind":"finished"})");
  EXPECT_FALSE(load_running_game(rig.data));
  EXPECT_TRUE(std::filesystem::exists(rig.instance() / "instance.json"));

  const std::size_t before = rig.requests();
  ProgressLog second;
  GameLog second_game;
  EXPECT_EQ(rig.play_to_the_end(second, second_game), Exited{0});
  EXPECT_EQ(rig.requests(), before);
  EXPECT_EQ(second.json(), kSavedInstallProgress);
  EXPECT_THAT(second_game.out(), ::testing::ElementsAre("bonjour"));
}

TEST_F(Play, WithTheNetworkDownACompleteInstallStillStartsTheGame) {
  rig.script({"out en ligne", "exit 0"});
  ProgressLog install;
  GameLog first;
  ASSERT_EQ(rig.play_to_the_end(install, first), Exited{0});

  rig.take_network_down();
  rig.script({"out hors ligne", "exit 3"});
  ProgressLog progress;
  GameLog game;
  EXPECT_EQ(rig.play_to_the_end(progress, game), Exited{3});
  EXPECT_THAT(game.out(), ::testing::ElementsAre("hors ligne"));
  EXPECT_EQ(progress.json(), kSavedInstallProgress);
}

TEST_F(Play, AnExpiredMicrosoftTokenIsRenewedBeforeTheGameStarts) {
  const auto player = json::Uuid::parse(rig.microsoft.world().profile_id).value();
  ASSERT_TRUE(rig.secrets->put(player, accounts::MicrosoftTokens{rig.microsoft.world().msa_refresh_token,
                                                                 "mc-access-secret-expired", 1'000}));
  const accounts::Account account{accounts::AccountKind::Microsoft, rig.microsoft.world().profile_name, player};
  rig.script({"arg --accessToken", "arg --userType", "arg --username", "wait-file go", "exit 0"});

  ProgressLog progress;
  GameLog game;
  auto started = rig.play(progress, game, account);
  ASSERT_TRUE(started) << core_error_display(started.error());
  EXPECT_EQ(rig.microsoft.count(tess::test::FakeMicrosoft::Service::Refresh), 1u);
  ASSERT_FALSE(rig.microsoft.game_tokens().empty());
  const std::string renewed = rig.microsoft.game_tokens().back();
  EXPECT_EQ(rig.secrets->get(player).value()->mc_access_token, renewed);
  // Other local users see the game's command line: the token is not on it, and its argument file has no
  // name anywhere on disk.
  const auto seen = game_command_line((*started)->pid());
  EXPECT_EQ(seen.back(), "@/dev/fd/3");
  for (const std::string& arg : seen) EXPECT_EQ(arg.find(renewed), std::string::npos) << arg;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.dir.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_text(entry.path()).find(renewed), std::string::npos) << entry.path();
    }
  }

  write_text(rig.instance() / "go", "");
  (*started)->open_gate();
  EXPECT_EQ(game.wait_for_exit(), Exited{0});
  EXPECT_THAT(game.out(), ::testing::ElementsAre("--accessToken=" + renewed, "--userType=msa",
                                                 "--username=" + rig.microsoft.world().profile_name));
}

TEST_F(Play, RefusalsComeBeforeAnyRenewalOrRequest) {
  const auto player = json::Uuid::parse(rig.microsoft.world().profile_id).value();
  ASSERT_TRUE(rig.secrets->put(player, accounts::MicrosoftTokens{rig.microsoft.world().msa_refresh_token,
                                                                 "mc-access-secret-expired", 1'000}));
  const accounts::Account account{accounts::AccountKind::Microsoft, rig.microsoft.world().profile_name, player};
  struct Case {
    bool available;
    std::vector<accounts::AccountKind> kinds;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {false, {accounts::AccountKind::Microsoft}, "launch: launch error: mode survie is not open yet"},
           {true, {accounts::AccountKind::Offline}, "account: account error: mode survie does not accept Microsoft accounts"}}) {
    SCOPED_TRACE(c.error);
    rig.mode.available = c.available;
    rig.mode.accounts.kinds = c.kinds;
    ProgressLog progress;
    GameLog game;
    auto refused = rig.play(progress, game, account);
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::string(error_code(refused.error())) + ": " + core_error_display(refused.error()), c.error);
    EXPECT_EQ(rig.requests(), 0u);
    EXPECT_TRUE(progress.records().empty());
  }
}

TEST_F(Play, TheSavedInstallIsTakenOnlyWhenEveryPieceMatchesExactly) {
  rig.script({"exit 0"});
  ProgressLog install;
  GameLog first;
  ASSERT_EQ(rig.play_to_the_end(install, first), Exited{0});
  const auto marker = install::asset_marker_path(
      install::asset_index_path(rig.data, rig.net->vendor().fixture().asset_index_id).value());
  const std::string sha1 = read_text(marker);
  const auto lock = rig.instance() / "mods.lock.json";
  const std::string lock_text = read_text(lock);
  std::string upper = sha1;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });

  struct Case {
    std::string name;
    std::function<void()> change;
    bool pipeline;
  };
  for (const Case& c : std::vector<Case>{
           {"asset marker with a line break", [&] { write_text(marker, sha1 + "\n"); }, false},
           {"asset marker in capitals", [&] { write_text(marker, upper); }, true},
           {"loader kind in capitals", [&] { replace_in(lock, R"("kind": "fabric")", R"("kind": "Fabric")"); }, true},
           {"a library jar deleted",
            [&] { std::filesystem::remove(rig.data / "shared/libraries/com/example/util/2.3/util-2.3.jar"); }, true},
       }) {
    SCOPED_TRACE(c.name);
    c.change();
    ProgressLog progress;
    GameLog game;
    EXPECT_EQ(rig.play_to_the_end(progress, game), Exited{0});
    EXPECT_EQ(ran_the_pipeline(progress), c.pipeline) << ::testing::PrintToString(progress.json());
    EXPECT_EQ(progress.json().back(), R"({"kind":"finished"})");
    // The pipeline puts everything back as it was.
    write_text(marker, sha1);
    write_text(lock, lock_text);
  }
}

TEST_F(Play, ACorruptModsLockEndsThePlayInsteadOfReinstalling) {
  rig.script({"exit 0"});
  ProgressLog install;
  GameLog first;
  ASSERT_EQ(rig.play_to_the_end(install, first), Exited{0});
  write_text(rig.instance() / "mods.lock.json", "{\"schema\": 1, \"minecraft\":");

  const std::size_t before = rig.requests();
  ProgressLog progress;
  GameLog game;
  auto failed = rig.play(progress, game);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(error_code(failed.error()), "invalid_data") << core_error_display(failed.error());
  EXPECT_EQ(rig.requests(), before);
  EXPECT_FALSE(finished(progress));
  EXPECT_FALSE(load_running_game(rig.data));
}

TEST_F(Play, PendingModChangesThatCannotBeAppliedWarnAndTheSavedInstallStarts) {
  rig.script({"out avant", "exit 0"});
  ProgressLog install;
  GameLog first;
  ASSERT_EQ(rig.play_to_the_end(install, first), Exited{0});
  const std::string lock_before = read_text(rig.instance() / "mods.lock.json");

  write_text(rig.instance() / "mods.json", rig.net->player_mods_json());
  write_text(rig.instance() / "mods.pending", "");
  rig.take_network_down();
  tess::test::LogCapture logs;
  ProgressLog progress;
  GameLog game;
  EXPECT_EQ(rig.play_to_the_end(progress, game), Exited{0});
  EXPECT_THAT(game.out(), ::testing::ElementsAre("avant"));
  const auto warnings = logs.events(log::Level::Warn, "tess_core::launch");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "pending mod changes not applied, launching as is");
  EXPECT_NE(warnings[0].field("error"), nullptr);
  EXPECT_TRUE(ran_the_pipeline(progress));
  EXPECT_EQ(progress.json().back(), R"({"kind":"finished"})");
  EXPECT_EQ(read_text(rig.instance() / "mods.lock.json"), lock_before);
}

TEST_F(Play, PendingModChangesCancelledByAQuitEndThePlay) {
  rig.script({"exit 0"});
  ProgressLog install;
  GameLog first;
  ASSERT_EQ(rig.play_to_the_end(install, first), Exited{0});
  write_text(rig.instance() / "mods.pending", "");

  rig.launcher->shut_down();  // the launcher quits while the play waits for the mods
  ProgressLog progress;
  GameLog game;
  auto cancelled = rig.play(progress, game);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is<error::Cancelled>()) << core_error_display(cancelled.error());
  EXPECT_FALSE(finished(progress));
  EXPECT_FALSE(load_running_game(rig.data));
}

TEST_F(Play, ATokenThatRunsShortDuringTheInstallIsRenewedBeforeTheGameStarts) {
  const auto player = json::Uuid::parse(rig.microsoft.world().profile_id).value();
  accounts::testing::ManualClock clock;
  const std::uint64_t eleven_minutes_left = clock.unix_ms() + 11 * 60'000;
  ASSERT_TRUE(
      rig.secrets->put(player, accounts::MicrosoftTokens{rig.microsoft.world().msa_refresh_token,
                                                         "mc-access-secret-kept", eleven_minutes_left}));
  const accounts::Account account{accounts::AccountKind::Microsoft, rig.microsoft.world().profile_name,
                                  player};
  rig.script({"arg --accessToken", "exit 0"});

  // The first install takes fifteen minutes.
  const auto slow_install = [&](const install::InstallProgress& p) {
    const auto* stage = std::get_if<install::StageProgress>(&p.value);
    if (stage != nullptr && stage->stage == InstallStage::Assets) {
      clock.set_unix_ms(eleven_minutes_left + 4 * 60'000);
    }
  };
  GameLog game;
  auto started = play_mode(*rig.launcher, rig.mode, account, 256, slow_install, game.sink(), clock);
  ASSERT_TRUE(started) << core_error_display(started.error());
  (*started)->open_gate();
  EXPECT_EQ(game.wait_for_exit(), Exited{0});
  EXPECT_EQ(rig.microsoft.count(tess::test::FakeMicrosoft::Service::Refresh), 1u);
  ASSERT_FALSE(rig.microsoft.game_tokens().empty());
  EXPECT_THAT(game.out(), ::testing::ElementsAre("--accessToken=" + rig.microsoft.game_tokens().back()));
}

TEST_F(Play, AMissingFileWithTheNetworkDownFailsWithThePipelinesErrorAndStartsNothing) {
  rig.script({"exit 0"});
  ProgressLog install;
  GameLog first;
  ASSERT_EQ(rig.play_to_the_end(install, first), Exited{0});
  std::filesystem::remove(rig.data / "shared/libraries/com/example/util/2.3/util-2.3.jar");
  rig.take_network_down();

  ProgressLog progress;
  GameLog game;
  auto failed = rig.play(progress, game);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(error_code(failed.error()), "network") << core_error_display(failed.error());
  EXPECT_FALSE(finished(progress));
  EXPECT_FALSE(load_running_game(rig.data));
  // The instance lock was let go: another play of the mode is not kept waiting.
  EXPECT_TRUE(rig.launcher->instance_lock(rig.mode.id)->try_lock());
  rig.launcher->instance_lock(rig.mode.id)->unlock();
}

// Where a JVM that keeps performance data writes it: its whole command line among it, for as long as the
// process lives and after it is killed.
std::filesystem::path perf_data_file(std::uint32_t pid) {
  const passwd* user = ::getpwuid(::geteuid());
  return std::filesystem::path("/tmp") / ("hsperfdata_" + std::string(user != nullptr ? user->pw_name : "")) /
         std::to_string(pid);
}

bool appears(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + tess::test::kPatience;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(Play, TheGamesJvmKeepsNoPerformanceDataFileThatWouldHoldItsCommandLine) {
  rig.script({"args started", "wait-file go", "exit 0"});
  ProgressLog progress;
  GameLog game;
  auto started = rig.play(progress, game);
  ASSERT_TRUE(started) << core_error_display(started.error());
  ASSERT_TRUE(appears(rig.instance() / "started"));  // the game's main runs: its JVM is up
  EXPECT_FALSE(std::filesystem::exists(perf_data_file((*started)->pid())));

  write_text(rig.instance() / "go", "");
  (*started)->open_gate();
  EXPECT_EQ(game.wait_for_exit(), Exited{0});
}

TEST_F(Play, TheRunningGameIsRecordedUntilItsExitIsReported) {
  rig.script({"wait-file go", "exit 0"});
  ProgressLog progress;
  GameLog game;
  auto started = rig.play(progress, game);
  ASSERT_TRUE(started) << core_error_display(started.error());
  const auto running = load_running_game(rig.data);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->mode_id, rig.mode.id);
  EXPECT_EQ(running->pid, (*started)->pid());

  write_text(rig.instance() / "go", "");
  (*started)->open_gate();
  EXPECT_EQ(game.wait_for_exit(), Exited{0});
  EXPECT_FALSE(load_running_game(rig.data));
}

}  // namespace
}  // namespace tess::launch

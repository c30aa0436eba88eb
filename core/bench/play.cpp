// The play path over a complete install with the network down: from the start of the play task to the game
// process started, and its parts in the order the launch runs them. The install is a synthetic version
// with 80 libraries, put in place once from the services on loopback, which then go away; its Java runtime's
// bin/java is a tiny script, so "started" is the launcher's own work, not a JVM's.
//
//   "Whole": the play task as the play command runs it, until the game's process is started.
//   "InstallState": the command's look at the instance record (installing or updating).
//   "SavedInstall": the saved-install check that rebuilds the launch description from the files on disk
//     (instance record, mods lock, version file, client jar, runtime, libraries, asset marker, loader).
//   "OptionsSeeding": the copy of the shared options.txt into an instance that has none.
//   "CommandLine": the command line built from the launch description.
//   "Spawn": the game process started under supervision.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_play
//   build/bench/core/bench_play

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "fs/data_dir.hpp"
#include "instance/record.hpp"
#include "launch/command.hpp"
#include "launch/environment.hpp"
#include "launch/play.hpp"
#include "launch/supervision.hpp"
#include "launcher/launcher.hpp"
#include "options/seed.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/saved_install.hpp"
#include "platform/system_facts.hpp"
#include "support/fake_network.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tess;

constexpr std::size_t kAssets = 200;
constexpr std::size_t kAssetSize = 1024;
constexpr std::size_t kLibraries = 80;
constexpr std::size_t kLibrarySize = 16 * 1024;
constexpr int kIterations = 20;

// The exit of one game, waited for outside the timed part.
class ExitWait {
 public:
  launch::GameEventSink sink() {
    return [this](const launch::GameEvent& event) {
      if (!std::holds_alternative<launch::Exited>(event.value)) return;
      std::lock_guard lock(mutex_);
      exited_ = true;
      cv_.notify_all();
    };
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return exited_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool exited_ = false;
};

// A complete install of the fixture mode, made once; the services are gone afterwards.
struct Installed {
  test::TempDir dir;
  std::filesystem::path data = dir / "TessLauncher";
  std::unique_ptr<launcher::Launcher> launcher;
  modes::GameMode mode;
  accounts::Account player{accounts::AccountKind::Offline, "Joueur",
                           json::Uuid::parse("01234567-89ab-cdef-0123-456789abcdef").value()};
  std::string failure;

  Installed() {
    std::optional<test::FakeNetwork> net(
        std::in_place, test::VendorFixture::synthetic(kAssets, kAssetSize, kLibraries, kLibrarySize));
    launcher::LauncherSettings settings;
    settings.endpoints = net->endpoints();
    settings.client.proxy = {};
    launcher = launcher::build_launcher(data, nullptr, settings);
    mode = net->mode();
    if (auto made = pipeline::install_instance(*launcher, mode, [](const auto&) {}); !made) {
      failure = core_error_display(made.error());
    }
    std::ofstream(data / "shared" / "options.txt") << options_text();
  }

  std::filesystem::path instance() const { return data / "instances" / mode.id; }

  static std::string options_text() {
    std::string text;
    for (int i = 0; i < 120; ++i) text += "key_" + std::to_string(i) + ":value_" + std::to_string(i) + "\n";
    return text;
  }

  launch::LaunchRequest request(install::PreparedVersion prepared) const {
    launch::LaunchRequest r;
    r.game_dir = instance();
    r.server = mode.server;
    r.prepared = std::move(prepared);
    r.data_dir = data;
    r.identity = {player.username, "0", "legacy", "0", "0", player.uuid};
    r.platform = launcher->platform();
    r.heap_mb = 2048;
    return r;
  }
};

Installed& installed() {
  static Installed i;
  return i;
}

bool ready(benchmark::State& state) {
  if (installed().failure.empty()) return true;
  state.SkipWithError(installed().failure.c_str());
  return false;
}

template <typename T>
bool ok(benchmark::State& state, const Result<T>& result) {
  if (result) return true;
  state.SkipWithError(core_error_display(result.error()).c_str());
  return false;
}

void BM_Whole(benchmark::State& state) {
  if (!ready(state)) return;
  Installed& in = installed();
  for (auto _ : state) {
    ExitWait exit;
    auto game = launch::play_mode(*in.launcher, in.mode, in.player, 2048, [](const auto&) {}, exit.sink());
    state.PauseTiming();
    if (!ok(state, game)) break;
    (*game)->open_gate();
    exit.wait();
    state.ResumeTiming();
  }
}

void BM_InstallState(benchmark::State& state) {
  if (!ready(state)) return;
  Installed& in = installed();
  for (auto _ : state) {
    if (!ok(state, instance::install_status(in.data, in.mode.id, in.mode.minecraft))) break;
  }
}

void BM_SavedInstall(benchmark::State& state) {
  if (!ready(state)) return;
  Installed& in = installed();
  for (auto _ : state) {
    auto saved = pipeline::prepared_from_saved(*in.launcher, in.mode);
    if (!ok(state, saved)) break;
    if (!*saved) {
      state.SkipWithError("the saved install is not complete");
      break;
    }
  }
}

void BM_OptionsSeeding(benchmark::State& state) {
  if (!ready(state)) return;
  Installed& in = installed();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(in.instance() / "options.txt");
    state.ResumeTiming();
    if (!ok(state, options::seed_instance_options(*in.launcher, in.instance()))) break;
  }
}

void BM_CommandLine(benchmark::State& state) {
  if (!ready(state)) return;
  Installed& in = installed();
  auto saved = pipeline::prepared_from_saved(*in.launcher, in.mode);
  if (!ok(state, saved) || !*saved) return;
  for (auto _ : state) {
    auto built = launch::build_launch_command(in.request(**saved));
    if (!ok(state, built)) break;
    benchmark::DoNotOptimize(launch::use_ascii_data_root(std::move(*built), in.data));
  }
}

void BM_Spawn(benchmark::State& state) {
  if (!ready(state)) return;
  Installed& in = installed();
  auto saved = pipeline::prepared_from_saved(*in.launcher, in.mode);
  if (!ok(state, saved) || !*saved) return;
  auto built = launch::build_launch_command(in.request(**saved));
  if (!ok(state, built)) return;
  const launch::LaunchCommand command = launch::use_ascii_data_root(std::move(*built), in.data);
  for (auto _ : state) {
    ExitWait exit;
    auto game = launch::spawn_game(command, launch::new_game_watch(in.data, in.mode.id, exit.sink(), platform::now_ms()));
    state.PauseTiming();
    if (!ok(state, game)) break;
    (*game)->open_gate();
    exit.wait();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Whole)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallState)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedInstall)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptionsSeeding)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandLine)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spawn)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

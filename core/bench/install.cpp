// Installing from the services on loopback: a synthetic version with 4,000 asset objects (about 400 MB
// with its client jar and libraries), 60 libraries and a tiny Java runtime. "GameFiles" installs the
// vendor's files alone; "Pipeline" runs the whole install of a mode on top of them (the Fabric loader and
// its libraries, the modpack with its mods and overrides, the client mod, a player mod, the merge and the
// instance record). "Cold" starts from an empty data directory and reports the MB it placed; "Warm" runs
// again over a complete one, which hashes the version file, the jars, the asset index and the managed mods
// again and trusts the asset and runtime markers, and reports the MB it hashed. All report seconds and MB/s.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_install
//   build/bench/core/bench_install

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include <fstream>

#include "install/game_files.hpp"
#include "launcher/launcher.hpp"
#include "pipeline/pipeline.hpp"
#include "support/fake_http.hpp"
#include "support/fake_network.hpp"
#include "support/fake_vendor.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tess;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kAssets = 4000;
constexpr std::size_t kAssetSize = 92 * 1024;
constexpr std::size_t kLibraries = 60;
constexpr std::size_t kLibrarySize = 256 * 1024;

std::uint64_t bytes_under(const std::filesystem::path& folder) {
  std::uint64_t total = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && !e.is_symlink()) total += e.file_size();
  }
  return total;
}

// What a warm run reads and hashes: everything but the runtime files and the asset objects (and the
// instances' own files, when there are any).
std::uint64_t bytes_hashed_when_warm(const std::filesystem::path& data) {
  const std::filesystem::path shared = data / "shared";
  std::uint64_t total = bytes_under(shared / "versions") + bytes_under(shared / "libraries") +
                        bytes_under(shared / "assets" / "indexes") + bytes_under(shared / "java" / "manifests");
  if (std::filesystem::exists(data / "instances")) total += bytes_under(data / "instances");
  return total;
}

// Every service of a mode's install, around the same synthetic version.
struct Network {
  test::FakeNetwork net{test::VendorFixture::synthetic(kAssets, kAssetSize, kLibraries, kLibrarySize)};
};

Network& network() {
  static Network n;
  return n;
}

struct Vendor {
  test::FakeHttpServer server;
  test::FakeVendor vendor{server, test::VendorFixture::synthetic(kAssets, kAssetSize, kLibraries, kLibrarySize)};
};

Vendor& vendor() {
  static Vendor v;
  return v;
}

net::NetContext direct_client() {
  net::ClientSettings settings;
  settings.proxy = {};
  return net::http_client(settings);
}

enum class Scope { GameFiles, Pipeline };

tess::Result<install::PreparedVersion> install_once(Scope scope, const std::filesystem::path& data) {
  if (scope == Scope::GameFiles) {
    const install::InstallEnv env{data, platform::host_platform(), vendor().vendor.endpoints()};
    return install::install_game_files(direct_client(), env, vendor().vendor.fixture().version, [](const auto&) {});
  }
  test::FakeNetwork& net = network().net;
  launcher::LauncherSettings settings;
  settings.endpoints = net.endpoints();
  settings.client.proxy = {};
  auto launcher = launcher::build_launcher(data, nullptr, settings);
  const modes::GameMode mode = net.mode();
  std::filesystem::create_directories(data / "instances" / mode.id);
  std::ofstream(data / "instances" / mode.id / "mods.json") << net.player_mods_json();
  return pipeline::install_instance(*launcher, mode, [](const auto&) {});
}

// One install into `data`, timed; false (with the error reported) when it failed.
bool timed_install(benchmark::State& state, Scope scope, const std::filesystem::path& data, bool warm) {
  const auto start = Clock::now();
  auto files = install_once(scope, data);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!files) {
    state.SkipWithError(core_error_display(files.error()).c_str());
    return false;
  }
  state.SetIterationTime(seconds);
  const double mb = static_cast<double>(warm ? bytes_hashed_when_warm(data) : bytes_under(data)) / 1e6;
  state.counters["seconds"] = seconds;
  state.counters["MB"] = mb;
  state.counters["MB_per_s"] = mb / seconds;
  return true;
}

void BM_ColdInstall(benchmark::State& state, Scope scope) {
  for (auto _ : state) {
    test::TempDir dir;
    if (!timed_install(state, scope, dir / "TessLauncher", false)) break;
  }
}

void BM_WarmInstall(benchmark::State& state, Scope scope) {
  test::TempDir dir;
  const std::filesystem::path data = dir / "TessLauncher";
  if (auto first = install_once(scope, data); !first) {
    state.SkipWithError(core_error_display(first.error()).c_str());
    return;
  }
  for (auto _ : state) {
    if (!timed_install(state, scope, data, true)) break;
  }
}

BENCHMARK_CAPTURE(BM_ColdInstall, GameFiles, Scope::GameFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_WarmInstall, GameFiles, Scope::GameFiles)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ColdInstall, Pipeline, Scope::Pipeline)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_WarmInstall, Pipeline, Scope::Pipeline)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// Installing a game version's files from the vendor's services on loopback: a synthetic version with
// 4,000 asset objects (about 400 MB with its client jar and libraries), 60 libraries and a tiny Java
// runtime. "cold" starts from an empty data directory and reports the MB it placed; "warm" runs again
// over a complete one, which hashes the version file, the jars and the asset index again and trusts the
// asset and runtime markers, and reports the MB it hashed. Both report seconds and MB/s.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_install_game_files
//   build/bench/core/bench_install_game_files

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "install/game_files.hpp"
#include "support/fake_http.hpp"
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

// What a warm run reads and hashes: everything but the runtime files and the asset objects.
std::uint64_t bytes_hashed_when_warm(const std::filesystem::path& data) {
  const std::filesystem::path shared = data / "shared";
  return bytes_under(shared / "versions") + bytes_under(shared / "libraries") +
         bytes_under(shared / "assets" / "indexes") + bytes_under(shared / "java" / "manifests");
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

// One install into `data`, timed; false (with the error reported) when it failed.
bool timed_install(benchmark::State& state, const std::filesystem::path& data, bool warm) {
  const net::NetContext ctx = direct_client();
  const install::InstallEnv env{data, platform::host_platform(), vendor().vendor.endpoints()};
  const auto start = Clock::now();
  auto files = install::install_game_files(ctx, env, vendor().vendor.fixture().version, [](const auto&) {});
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!files) {
    state.SkipWithError(core_error_display(files.error()).c_str());
    return false;
  }
  state.SetIterationTime(seconds);
  const double mb = static_cast<double>(warm ? bytes_hashed_when_warm(data) : bytes_under(data / "shared")) / 1e6;
  state.counters["seconds"] = seconds;
  state.counters["MB"] = mb;
  state.counters["MB_per_s"] = mb / seconds;
  return true;
}

void BM_ColdInstall(benchmark::State& state) {
  for (auto _ : state) {
    test::TempDir dir;
    if (!timed_install(state, dir / "TessLauncher", false)) break;
  }
}

void BM_WarmInstall(benchmark::State& state) {
  test::TempDir dir;
  const std::filesystem::path data = dir / "TessLauncher";
  {
    const net::NetContext ctx = direct_client();
    const install::InstallEnv env{data, platform::host_platform(), vendor().vendor.endpoints()};
    auto first = install::install_game_files(ctx, env, vendor().vendor.fixture().version, [](const auto&) {});
    if (!first) {
      state.SkipWithError(core_error_display(first.error()).c_str());
      return;
    }
  }
  for (auto _ : state) {
    if (!timed_install(state, data, true)) break;
  }
}

BENCHMARK(BM_ColdInstall)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WarmInstall)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

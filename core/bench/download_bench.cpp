// Throughput of the download engine against a loopback server: 3,000 small files, then 20 files of 10 MB,
// each set also fetched by `curl --parallel --parallel-max 8` so the ratio to a well-tuned client shows.
// Both write every file to disk; the engine also checks each file's SHA-1 as it streams.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_download_bench
//   build/bench/core/bench_download_bench

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/download.hpp"
#include "net/hash.hpp"
#include "support/fake_http.hpp"
#include "support/temp_dir.hpp"

// Passed as curl's environment in posix_spawnp, so the child gets the benchmark's own variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using tess::net::DownloadItem;

// paths and sha1s are parallel: index i of each describes the same file, and bytes is the total of
// all bodies, used for the MB/s counter.
struct FileSet {
  std::string name;
  std::vector<std::string> paths;  // URL paths on the server
  std::vector<std::string> sha1s;
  std::uint64_t bytes = 0;
};

// Each body is hashed before it is moved into the server's reply, so the expected SHA-1 matches
// what the server sends.
FileSet make_set(tess::test::FakeHttpServer& server, const std::string& name, int count, std::size_t size) {
  FileSet set{name, {}, {}, 0};
  for (int i = 0; i < count; ++i) {
    std::string body(size, '\0');
    // Byte j of file i is (j*131 + i*7) % 251, so every byte is below 251 and files differ: for j
    // = 2, file 0 gives 262 % 251 = 11 and file 1 gives 269 % 251 = 18.
    for (std::size_t j = 0; j < size; ++j) body[j] = static_cast<char>((j * 131 + static_cast<std::size_t>(i) * 7) % 251);
    tess::net::Sha1 sha1;
    sha1.update(body);
    // Paths look like "/small/0"; the leading slash is dropped later to make the output file
    // out/small/0.
    const std::string path = fmt::format("/{}/{}", name, i);
    set.paths.push_back(path);
    set.sha1s.push_back(sha1.hex_digest());
    set.bytes += size;
    server.serve(path, tess::test::Reply::ok(std::move(body)));
  }
  return set;
}

// kIsIterationInvariantRate multiplies the value by the iterations and divides by elapsed time:
// 3,000 files over 3 iterations in 6 s reports 1,500 files/s.
void report(benchmark::State& state, const FileSet& set) {
  const auto files = static_cast<double>(set.paths.size());
  // The small set is 3,000 × 4,096 = 12,288,000 bytes, reported as 12.288 MB.
  const auto mb = static_cast<double>(set.bytes) / 1e6;
  state.counters["files/s"] = benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
}

void engine(benchmark::State& state, tess::test::FakeHttpServer& server, const FileSet& set) {
  tess::net::ClientSettings settings;
  // Set empty, as curl below is run with --noproxy "*", so both clients are configured alike for
  // loopback.
  settings.proxy = {};
  const auto ctx = tess::net::http_client(settings);
  tess::test::TempDir dir;
  int round = 0;
  for (auto _ : state) {
    // Building the item list is kept out of the timed part; each round writes under its own
    // numbered folder.
    state.PauseTiming();
    const fs::path out = dir / std::to_string(round++);
    std::vector<DownloadItem> items;
    for (std::size_t i = 0; i < set.paths.size(); ++i) {
      // Each item carries the file's expected SHA-1, so the engine's timed work includes checking
      // it.
      items.push_back(DownloadItem{server.url(set.paths[i]), out / set.paths[i].substr(1), set.sha1s[i], std::nullopt});
    }
    state.ResumeTiming();
    auto r = tess::net::download_all(ctx, items, [](const tess::net::FilesProgress&) {});
    if (!r) state.SkipWithError(tess::core_error_display(r.error()).c_str());
    state.PauseTiming();
    // Deleting the round's files is untimed and keeps disk use to one set at a time.
    fs::remove_all(out);
    state.ResumeTiming();
  }
  report(state, set);
}

void curl_parallel(benchmark::State& state, tess::test::FakeHttpServer& server, const FileSet& set) {
  tess::test::TempDir dir;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path out = dir / std::to_string(round++);
    const fs::path config = dir / "curl.config";
    {
      // The inner block closes the stream, so the config file is flushed before curl reads it.
      std::ofstream cfg(config);
      for (const auto& path : set.paths) {
        // Each url line is followed by its output line, pairing each download with its file.
        cfg << "url = \"" << server.url(path) << "\"\noutput = \"" << (out / path.substr(1)).string() << "\"\n";
      }
    }
    // --fail turns HTTP errors into a nonzero exit, and --create-dirs makes the folders under out
    // that the engine would also create.
    std::vector<std::string> args = {"curl", "--parallel", "--parallel-max", "8", "--create-dirs",
                                     "--silent", "--no-progress-meter", "--show-error", "--fail", "--noproxy", "*", "--config",
                                     config.string()};
    std::vector<char*> argv;
    // args must outlive argv, whose pointers point into its strings.
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawnp needs the argument list to end with a null pointer.
    argv.push_back(nullptr);
    state.ResumeTiming();
    pid_t pid = 0;
    int status = 0;
    // waitpid runs only when the spawn succeeded; a spawn error, a wait error, a signal or a
    // nonzero exit all mark the run as failed.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
    }
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  report(state, set);
}

}  // namespace

// server and both sets live until main returns, which the lambdas below need, as they hold a
// reference and pointers to them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tess::test::FakeHttpServer server;
  const FileSet small = make_set(server, "small", 3000, 4096);
  // 20 × 10,000,000 bytes, 200 MB per round.
  const FileSet large = make_set(server, "large", 20, 10'000'000);
  for (const FileSet* set : {&small, &large}) {
    // Wall-clock time is used because curl's work runs in another process, which CPU time of this
    // one would not count.
    benchmark::RegisterBenchmark(("engine/" + set->name).c_str(),
                                 [&server, set](benchmark::State& s) { engine(s, server, *set); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark(("curl_parallel_8/" + set->name).c_str(),
                                 [&server, set](benchmark::State& s) { curl_parallel(s, server, *set); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Reading a large document straight into records: a generated asset index of about 5 MB, the largest
// document the launcher reads in one piece.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "json/json.hpp"

namespace {

// Both fields are Required, so an entry missing hash or size makes the whole read fail.
struct AssetObject {
  std::string hash;
  std::uint64_t size = 0;
};

struct AssetIndex {
  tess::json::HashMap<AssetObject> objects;
};

// Every member skipped: the scan of undeclared values alone.
struct Nothing {};

}  // namespace

// fields pairs each JSON key with the member it fills.
template <> struct tess::json::Record<AssetObject> {
  static constexpr std::string_view name = "AssetObject";
  static constexpr auto fields = std::tuple{field("hash", &AssetObject::hash, Absent::Required),
                                            field("size", &AssetObject::size, Absent::Required)};
};

// With an empty field list, every member of the document is undeclared and only scanned past.
template <> struct tess::json::Record<Nothing> {
  static constexpr std::string_view name = "Nothing";
  static constexpr auto fields = std::tuple{};
};

template <> struct tess::json::Record<AssetIndex> {
  static constexpr std::string_view name = "AssetIndex";
  static constexpr auto fields = std::tuple{field("objects", &AssetIndex::objects, Absent::Required)};
};

namespace {

// Shaped like the real index: {"objects": {"<path>": {"hash": "<40 hex>", "size": N}, ...}}.
const std::string& asset_index() {
  // Built once on first call, outside any timed loop, and shared by all four benchmarks.
  static const std::string doc = [] {
    std::string out = "{\"objects\": {";
    // A fixed seed makes every run build the same document.
    std::uint64_t state = 88172645463325252ull;
    auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    static constexpr char hex[] = "0123456789abcdef";
    // The loop stops once the text reaches 5,000,000 bytes, so the document ends slightly over 5
    // MB and the entry count follows from the entry lengths.
    for (int i = 0; out.size() < 5'000'000; ++i) {
      // The separator goes before every entry but the first.
      if (i > 0) out += ", ";
      out += "\"minecraft/sounds/ambient/cave/cave" + std::to_string(i) + ".ogg\": {\"hash\": \"";
      // Each of the 40 hash characters takes the low 4 bits of a fresh draw.
      for (int k = 0; k < 40; ++k) out += hex[next() & 0xF];
      // Sizes fall between 0 and 1,999,999.
      out += "\", \"size\": " + std::to_string(next() % 2'000'000) + "}";
    }
    // Closes the "objects" object, then the outer one.
    return out + "}}";
  }();
  return doc;
}

void BM_ReadAssetIndexIntoRecords(benchmark::State& state) {
  const std::string& doc = asset_index();
  for (auto _ : state) {
    auto index = tess::json::read_bytes<AssetIndex>(doc);
    if (!index) state.SkipWithError(index.error().to_string().c_str());
    // Keeps the compiler from dropping the parse whose result is otherwise unused.
    benchmark::DoNotOptimize(index);
  }
  // Iterations times document size: 100 iterations over a 5 MB document reports 500 MB processed.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ReadAssetIndexIntoRecords)->Unit(benchmark::kMillisecond);

void BM_ReadAssetIndexAsRawValue(benchmark::State& state) {
  const std::string& doc = asset_index();
  for (auto _ : state) {
    auto value = tess::json::read_bytes<tess::json::Value>(doc);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ReadAssetIndexAsRawValue)->Unit(benchmark::kMillisecond);

void BM_SkipAssetIndex(benchmark::State& state) {
  const std::string& doc = asset_index();
  for (auto _ : state) {
    auto r = tess::json::read_bytes<Nothing>(doc);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_SkipAssetIndex)->Unit(benchmark::kMillisecond);

// The document is parsed once, untimed; only writing the records back is measured.
void BM_WriteAssetIndexCompact(benchmark::State& state) {
  const auto index = tess::json::read_bytes<AssetIndex>(asset_index());
  if (!index) state.SkipWithError(index.error().to_string().c_str());
  for (auto _ : state) {
    std::string text = tess::json::write_compact(*index);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteAssetIndexCompact)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

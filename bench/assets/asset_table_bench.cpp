// Asset table: how much the compiled-in table saves, and what serving its largest
// file costs compared with handing out the same bytes without the table.
//
// Reports, all measured in this run:
//   size     compressed blob / raw files (whole table and the largest asset)
//   serve    find_asset + decode_asset of the largest asset
//   copy     memcpy of its raw bytes into a fresh string (the floor: any server
//            must at least produce the bytes)
//   read     reading the same file from the source tree (what a file-serving
//            scheme would do; skipped when the file is missing or differs)
// and prints serve/copy and serve/read. Source tree: $LUMO_SOURCE_DIR, else the
// tree this file was compiled from.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/assets/asset_table.h"

namespace fs = std::filesystem;
using lumo::assets::AssetEntry;

namespace {

const AssetEntry* largest() {
  const AssetEntry* best = nullptr;
  for (const AssetEntry& e : lumo::assets::all_assets()) {
    if (!best || e.raw_size > best->raw_size) best = &e;
  }
  return best;
}

fs::path source_dir() {
  if (const char* env = std::getenv("LUMO_SOURCE_DIR")) return env;
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string out;
  if (!in) return out;
  in.seekg(0, std::ios::end);
  out.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return out;
}

// The packed file's origin: the page build or the art folder, whichever holds the
// same bytes (the table may be older than the tree).
fs::path original_of(const AssetEntry& e, const std::string& raw) {
  for (const char* root : {"dist", "assets"}) {
    const fs::path p = source_dir() / root / std::string(e.path.substr(1));
    std::error_code ec;
    if (fs::is_regular_file(p, ec) && read_file(p) == raw) return p;
  }
  return {};
}

void BM_ServeLargest(benchmark::State& state) {
  const std::string key(largest()->path);
  for (auto _ : state) {
    const AssetEntry* e = lumo::assets::find_asset(key);
    auto body = lumo::assets::decode_asset(*e);
    if (!body) state.SkipWithError(body.error().c_str());
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest()->raw_size));
}

void BM_CopyLargest(benchmark::State& state) {
  const std::string raw = *lumo::assets::decode_asset(*largest());
  for (auto _ : state) {
    std::string copy(raw.size(), '\0');
    std::memcpy(copy.data(), raw.data(), raw.size());
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

void BM_ReadLargest(benchmark::State& state, fs::path file) {
  for (auto _ : state) {
    std::string body = read_file(file);
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest()->raw_size));
}

// Keeps each benchmark's wall and CPU time per iteration for the closing ratios. On a
// shared machine the CPU ratio is the steadier of the two.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        times[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::pair<double, double>> times;
};

}  // namespace

int main(int argc, char** argv) {
  const auto table = lumo::assets::all_assets();
  if (table.empty()) {
    std::printf("asset table is empty (no dist/ or assets/ at build time): nothing to measure\n");
    return 0;
  }
  // Identical files share one stream, so the blob is counted by distinct streams.
  std::size_t raw = 0, packed = 0;
  std::set<const std::uint8_t*> streams;
  for (const AssetEntry& e : table) {
    raw += e.raw_size;
    if (streams.insert(e.compressed.data()).second) packed += e.compressed.size();
  }
  const AssetEntry& big = *largest();
  std::printf("table: %zu files (%zu streams), raw %zu bytes, compressed %zu bytes, compressed/raw %.3f\n",
              table.size(), streams.size(), raw, packed, static_cast<double>(packed) / static_cast<double>(raw));
  std::printf("largest: %.*s (%s), raw %zu bytes, compressed %zu bytes, compressed/raw %.3f\n",
              static_cast<int>(big.path.size()), big.path.data(), std::string(big.mime).c_str(), big.raw_size,
              big.compressed.size(), static_cast<double>(big.compressed.size()) / static_cast<double>(big.raw_size));

  benchmark::RegisterBenchmark("BM_ServeLargest", BM_ServeLargest);
  benchmark::RegisterBenchmark("BM_CopyLargest", BM_CopyLargest);
  const auto decoded = lumo::assets::decode_asset(big);
  const fs::path original = decoded ? original_of(big, *decoded) : fs::path{};
  if (original.empty()) {
    std::printf("source file of %.*s not found unchanged under %s: no read baseline\n",
                static_cast<int>(big.path.size()), big.path.data(), source_dir().c_str());
  } else {
    benchmark::RegisterBenchmark("BM_ReadLargest", BM_ReadLargest, original);
  }

  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.times;
  auto ratio = [&](const char* label, const char* a, const char* b) {
    if (!t.count(a) || !t.count(b)) return;
    std::printf("%s: %.1f wall, %.1f cpu\n", label, t.at(a).first / t.at(b).first, t.at(a).second / t.at(b).second);
  };
  ratio("serve largest / memcpy raw", "BM_ServeLargest", "BM_CopyLargest");
  ratio("serve largest / read file ", "BM_ServeLargest", "BM_ReadLargest");
  return 0;
}

// app_icon latency per icon through the icon service, each against the bare work it
// cannot avoid, measured in the same run:
//   memory hit  vs a request/answer hand-off to another thread (the channel floor)
//   disk hit    vs reading the cached PNG and Base64-encoding it
//   extraction  vs the platform extractor called directly (load, scale, encode)
// Reported: service_us, bare_us, ratio = service / bare.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "core/app_icons/icon_service.h"
#include "core/platform/base64.h"
#include "core/platform/icon_extract.h"
#include "core/platform/png.h"

namespace {

using namespace std::chrono_literals;
using lumo::app_icons::IconService;
using lumo::app_icons::IconServiceOptions;
using lumo::app_index::AppEntry;

constexpr int kIcons = 400;

struct Fixture {
  std::string root, icon, cache;
  std::vector<AppEntry> entries;

  Fixture() {
    char tmpl[] = "/var/tmp/lumo-bench-icons-XXXXXX";
    root = ::mkdtemp(tmpl);
    cache = root + "/cache/app-icons-v1";
    icon = root + "/icon.png";
    lumo::RgbaImage img{256, 256, {}};
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        img.rgba.insert(img.rgba.end(), {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), std::uint8_t(255 - y / 2)});
    std::ofstream(icon, std::ios::binary) << *lumo::encode_png(img);
    for (int i = 0; i < kIcons; ++i) {
      std::string p = root + "/apps/app" + std::to_string(i) + ".desktop";
      entries.push_back({p, "App " + std::to_string(i), p, "app"});
    }
    std::filesystem::create_directories(root + "/apps");
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void write_entry(int i) const {
    std::ofstream(entries[size_t(i)].path) << "[Desktop Entry]\nType=Application\nName=App\nIcon=" << icon << "\n";
  }
  // A service whose pre-warm pass finds no entry files yet (nothing is remembered for
  // a missing file), so later requests do the extraction themselves.
  std::unique_ptr<IconService> service() const {
    IconServiceOptions o;
    o.cache_dir = cache;
    o.scan = [e = entries] { return e; };
    return std::make_unique<IconService>(std::move(o));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

template <class F>
double micros(F&& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State& state, double service_total, double bare_total) {
  const double n = double(state.iterations());
  state.counters["service_us"] = service_total / n;
  state.counters["bare_us"] = bare_total / n;
  state.counters["ratio"] = service_total / bare_total;
}

void BM_Extraction(benchmark::State& state) {
  Fixture& f = fixture();
  std::filesystem::remove_all(f.root + "/cache");
  for (int i = 0; i < kIcons; ++i) std::filesystem::remove(f.entries[size_t(i)].path);
  auto svc = f.service();
  std::this_thread::sleep_for(200ms);  // let the empty pre-warm pass finish
  lumo::IconExtractor bare;
  double service_total = 0, bare_total = 0;
  int i = 0;
  for (auto _ : state) {
    f.write_entry(i);
    double t = micros([&] { benchmark::DoNotOptimize(svc->request(f.entries[size_t(i)].path)); });
    service_total += t;
    state.SetIterationTime(t / 1e6);
    bare_total += micros([&] { benchmark::DoNotOptimize(bare.png_for_icon(f.icon)); });
    ++i;
  }
  report(state, service_total, bare_total);
}
BENCHMARK(BM_Extraction)->Iterations(kIcons)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DiskHit(benchmark::State& state) {
  Fixture& f = fixture();  // the extraction case above left every icon in the cache
  auto svc = f.service();
  const std::string any_png = std::filesystem::directory_iterator(f.cache)->path().string();
  double service_total = 0, bare_total = 0;
  int i = 0;
  for (auto _ : state) {
    double t = micros([&] { benchmark::DoNotOptimize(svc->request(f.entries[size_t(i)].path)); });
    service_total += t;
    state.SetIterationTime(t / 1e6);
    bare_total += micros([&] {
      std::ifstream in(any_png, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      benchmark::DoNotOptimize(lumo::base64_encode(ss.str()));
    });
    ++i;
  }
  report(state, service_total, bare_total);
}
BENCHMARK(BM_DiskHit)->Iterations(kIcons)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MemoryHit(benchmark::State& state) {
  Fixture& f = fixture();
  auto svc = f.service();
  const std::string path = f.entries[0].path;
  (void)svc->request(path);
  std::this_thread::sleep_for(200ms);
  // Bare hand-off: a worker thread answering through a promise, as the service does.
  std::mutex mu;
  std::condition_variable cv;
  std::shared_ptr<std::promise<std::string>> pending;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock lk(mu);
    for (;;) {
      cv.wait(lk, [&] { return stop || pending; });
      if (stop) return;
      pending->set_value("x");
      pending.reset();
    }
  });
  double service_total = 0, bare_total = 0;
  for (auto _ : state) {
    double t = micros([&] { benchmark::DoNotOptimize(svc->request(path)); });
    service_total += t;
    state.SetIterationTime(t / 1e6);
    bare_total += micros([&] {
      auto p = std::make_shared<std::promise<std::string>>();
      auto fut = p->get_future();
      {
        std::lock_guard lk(mu);
        pending = p;
      }
      cv.notify_all();
      benchmark::DoNotOptimize(fut.get());
    });
  }
  {
    std::lock_guard lk(mu);
    stop = true;
  }
  cv.notify_all();
  worker.join();
  report(state, service_total, bare_total);
}
BENCHMARK(BM_MemoryHit)->Iterations(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

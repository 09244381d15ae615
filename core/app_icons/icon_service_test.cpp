/*
 * Tests the icon service on real files in a temporary tree, with the index scan and the extraction
 * replaced by fakes. Tests list their apps first and then start a service, whose scan returns the
 * list as it stood at that moment. Comparing answers with the bytes in the cache folder, and
 * counting extractions, shows whether an icon came from memory, disk or a fresh extraction.
 * Pre-warming begins as soon as a service starts, so files and fake settings must be ready before
 * that, and a counted extraction may stem from pre-warming or from a request.
 */
#include "core/app_icons/icon_service.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app_index/recent.h"
#include "core/app_index/test_support.h"
#include "core/platform/png.h"
#include "core/platform/sha256.h"

namespace lumo::app_icons {
namespace {

using namespace std::chrono_literals;
using app_index::AppEntry;
using app_index::test_support::TempTree;
using ::testing::ElementsAre;

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes exact for
// comparison with data URLs.
std::string read(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A small PNG whose red channel tells which extraction produced it.
std::string png_of(int n) {
  // Two by two pixels of four bytes each give the 16 bytes; only the first pixel's red differs
  // between images.
  RgbaImage img{2, 2, std::vector<std::uint8_t>(16, 255)};
  img.rgba[0] = std::uint8_t(n);
  return *encode_png(img);
}

// Negative offsets lie in the past. The function returns void because ASSERT_EQ needs that, and a
// failure there leaves only this helper.
void set_mtime(const std::string& p, std::int64_t offset_seconds) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  timespec ts[2] = {now, now};
  ts[0].tv_sec += offset_seconds;
  ts[1].tv_sec += offset_seconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// Must give the same nanosecond value as the service computes, or the tests would look for a cache
// file under another name.
std::uint64_t mtime_ns(const std::string& p) {
  struct stat sb;
  ::stat(p.c_str(), &sb);
  return std::uint64_t(sb.st_mtim.tv_sec) * 1000000000 + std::uint64_t(sb.st_mtim.tv_nsec);
}

// A fake extractor that records calls, can fail chosen paths and can be slow.
struct FakeExtractor {
  // Guards calls, which the service thread appends to while a test reads them. Tests change the
  // other settings, and clear calls, only between services.
  std::mutex mu;
  std::vector<std::string> calls;
  std::set<std::string> failing;
  std::chrono::milliseconds delay{0};

  std::function<std::optional<std::string>(const std::string&)> fn() {
    return [this](const std::string& p) -> std::optional<std::string> {
      // Sleeping before taking the lock lets count() and snapshot() return during a slow
      // extraction, which is recorded only once its delay is over.
      std::this_thread::sleep_for(delay);
      std::lock_guard lk(mu);
      calls.push_back(p);
      if (failing.count(p)) return std::nullopt;
      // The running call number becomes the red value, so a first and a second extraction give
      // different images even for the same path.
      return png_of(int(calls.size()));
    };
  }
  int count(const std::string& p) {
    std::lock_guard lk(mu);
    return int(std::count(calls.begin(), calls.end(), p));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lk(mu);
    return calls;
  }
};

class IconServiceTest : public ::testing::Test {
 protected:
  std::string app(const std::string& name, const char* kind = app_index::kKindApp) {
    std::string p = tree.write("apps/" + name + ".desktop", "[Desktop Entry]\nType=Application\nName=" + name + "\n");
    entries.push_back({p, name, p, kind});
    return p;
  }
  std::unique_ptr<IconService> start(std::chrono::milliseconds pause = 0ms) {
    IconServiceOptions o;
    o.cache_dir = cache;
    // The list is copied here, so an app added after start() is unknown to that service.
    o.scan = [e = entries] { return e; };
    o.extract = fake.fn();
    o.prewarm_pause = pause;
    return std::make_unique<IconService>(std::move(o));
  }
  // Reads the file's present size and time, so it must be called before a test changes the file if
  // the old key is wanted. Packaged entries use store_icon_key() instead.
  std::string file_key(const std::string& p) {
    struct stat sb;
    ::stat(p.c_str(), &sb);
    return icon_key(p, std::uint64_t(sb.st_size), mtime_ns(p));
  }
  size_t png_files() {
    size_t n = 0;
    for (auto& f : std::filesystem::directory_iterator(cache)) n += f.path().extension() == ".png";
    return n;
  }

  TempTree tree;
  // Declared after tree because its initializer uses it. The folder does not exist yet; the
  // service creates it on its thread.
  std::string cache = tree.path("local/app-icons-v1");
  std::vector<AppEntry> entries;
  FakeExtractor fake;
};

TEST_F(IconServiceTest, KeysAndNames) {
  EXPECT_EQ(icon_key("/a b/x.desktop", 12, 1700000000123456789ull), "v1:48:/a b/x.desktop:12:1700000000123456789");
  EXPECT_EQ(store_icon_key("/p/org.x.desktop"), "store:48:/p/org.x.desktop");
  // The hex digits are the well-known SHA-256 test vector for "abc".
  EXPECT_EQ(cache_file_for("/c", "abc"), "/c/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.png");
  EXPECT_EQ(data_url("foo"), "data:image/png;base64,Zm9v");
}

TEST_F(IconServiceTest, ServesOnlyKnownPathsAndRemembersAnswers) {
  const std::string good = app("Good"), bad = app("Bad");
  fake.failing.insert(bad);
  // Exists on disk but is not in entries, so the refusal comes from the index and not from a
  // missing file.
  const std::string stranger = tree.write("apps/stranger.desktop", "[Desktop Entry]\nType=Application\nName=S\n");
  auto svc = start();

  EXPECT_EQ(svc->request(stranger), std::nullopt);
  auto first = svc->request(good);
  ASSERT_TRUE(first);
  const std::string file = cache_file_for(cache, file_key(good));
  EXPECT_EQ(*first, data_url(read(file)));
  EXPECT_EQ(svc->request(bad), std::nullopt);

  // Second answers come from memory: the file is gone and nothing is extracted again.
  std::filesystem::remove(file);
  EXPECT_EQ(svc->request(good), first);
  EXPECT_EQ(svc->request(bad), std::nullopt);
  // Ends the service thread first, so that no pre-warm item can still add a call after the counts
  // are read.
  svc.reset();
  EXPECT_EQ(fake.count(good), 1);
  EXPECT_EQ(fake.count(bad), 1);
  EXPECT_EQ(fake.count(stranger), 0);
  EXPECT_FALSE(std::filesystem::exists(file));  // nothing rewrote it
  EXPECT_FALSE(std::filesystem::exists(cache_file_for(cache, file_key(stranger))));
}

TEST_F(IconServiceTest, ChangedFileGetsANewCacheFile) {
  const std::string p = app("Prog");
  auto svc = start();
  auto before = svc->request(p);
  const std::string old_file = cache_file_for(cache, file_key(p));
  set_mtime(p, -3600);
  auto after = svc->request(p);
  ASSERT_TRUE(before && after);
  // The new time gives a new key, which misses both memory and disk; the second extraction has red
  // 2 instead of 1.
  EXPECT_NE(*before, *after);
  EXPECT_EQ(fake.count(p), 2);
  EXPECT_TRUE(std::filesystem::exists(old_file));
  EXPECT_TRUE(std::filesystem::exists(cache_file_for(cache, file_key(p))));
  EXPECT_EQ(png_files(), 2u);
}

TEST_F(IconServiceTest, DiskCacheFreshnessRules) {
  struct Case {
    const char* what;
    bool valid_png;
    std::int64_t age_seconds;  // negative = in the future
    bool served_from_disk;
  };
  const Case cases[] = {
      {"six days old", true, 6 * 86400, true},
      {"just under seven days", true, 604800 - 60, true},
      {"eight days old", true, 8 * 86400, false},
      {"dated in the future", true, -3600, false},
      {"not an image", false, 60, false},
  };
  const std::string p = app("Cached");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty folder and a new service each round keep files and remembered answers of one case
    // out of the next.
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const std::string file = cache_file_for(cache, file_key(p));
    // Red 200 cannot be mistaken for a fresh extraction, which has red 1 because calls is cleared
    // each round.
    const std::string stored = c.valid_png ? png_of(200) : std::string("not a png");
    std::ofstream(file, std::ios::binary) << stored;
    // The sign turns an age into an offset: six days old becomes -518400 s, and the future case,
    // -3600, becomes one hour ahead.
    set_mtime(file, -c.age_seconds);
    fake.calls.clear();
    auto svc = start();
    auto got = svc->request(p);
    ASSERT_TRUE(got);
    if (c.served_from_disk) {
      EXPECT_EQ(*got, data_url(stored));
      EXPECT_EQ(fake.count(p), 0);
    } else {
      EXPECT_EQ(fake.count(p), 1);
      EXPECT_NE(read(file), stored);  // rewritten by the fresh extraction
      EXPECT_EQ(*got, data_url(read(file)));
    }
    EXPECT_FALSE(std::filesystem::exists(file.substr(0, file.size() - 4) + ".tmp"));
  }
}

TEST_F(IconServiceTest, PackagedEntriesAreKeyedByPathAlone) {
  const std::string p = app("Pkg", app_index::kKindPackaged);
  // The temporary service is destroyed at the end of this statement, so the one started below has
  // an empty memory and must find the icon on disk.
  start()->request(p);
  const std::string file = cache_file_for(cache, store_icon_key(p));
  EXPECT_TRUE(std::filesystem::exists(file));
  set_mtime(p, -7200);  // a changed entry does not change the key
  EXPECT_EQ(start()->request(p), data_url(read(file)));
  EXPECT_EQ(fake.count(p), 1);
}

TEST_F(IconServiceTest, MissingFileIsNotRemembered) {
  const std::string p = app("Later");
  // The path stays in entries, so it is known but its stat() fails before any extraction, leaving
  // nothing in memory to block the later success.
  std::filesystem::remove(p);
  auto svc = start();
  EXPECT_EQ(svc->request(p), std::nullopt);
  tree.write("apps/Later.desktop", "[Desktop Entry]\n");
  EXPECT_TRUE(svc->request(p));
  EXPECT_EQ(fake.count(p), 1);
}

TEST_F(IconServiceTest, TimedOutRequestStillLandsInMemoryAndOnDisk) {
  const std::string p = app("Slow");
  fake.delay = 300ms;
  auto svc = start();
  EXPECT_EQ(svc->request(p, 20ms), std::nullopt);
  // Waits behind the extraction already under way and then gets its remembered answer, hence a
  // single call for both requests.
  auto later = svc->request(p, 5s);
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, data_url(read(cache_file_for(cache, file_key(p)))));
  EXPECT_EQ(fake.count(p), 1);
}

TEST_F(IconServiceTest, PrewarmsRecentFirstAndLetsRequestsJumpTheQueue) {
  const std::string a = app("A"), b = app("B"), c = app("C");
  app_index::record_launch(cache, "/not/indexed");
  app_index::record_launch(cache, a);
  app_index::record_launch(cache, c);  // recent list: c, a, /not/indexed
  {
    auto svc = start(1ms);
    // Gives up after about 2.5 s, so a stalled pre-warm fails the order check below instead of
    // hanging the test.
    for (int i = 0; i < 500 && fake.snapshot().size() < 3; ++i) std::this_thread::sleep_for(5ms);
  }
  // Ranks are positions in the recent list: c has 0 and a has 1, while b was never launched and
  // ranks past the end.
  EXPECT_THAT(fake.snapshot(), ElementsAre(c, a, b));

  // With slow extractions queued, a request for the last item is served next.
  std::vector<std::string> more;
  for (int i = 0; i < 5; ++i) more.push_back(app("M" + std::to_string(i)));
  std::filesystem::remove_all(cache);
  fake.calls.clear();
  fake.delay = 100ms;
  auto svc = start();
  // Puts the request inside the first 100 ms extraction, which cannot be interrupted; that is why
  // one earlier item is allowed below.
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(svc->request(more.back(), 5s));
  auto calls = fake.snapshot();
  auto pos = std::find(calls.begin(), calls.end(), more.back()) - calls.begin();
  EXPECT_LE(pos, 1) << "served after " << pos << " pre-warm items";
  EXPECT_LT(calls.size(), entries.size());
}

TEST_F(IconServiceTest, CacheFilesThatAreNotOursAreReplaced) {
  const std::string p = app("Prog");
  std::filesystem::create_directories(cache);
  const std::string file = cache_file_for(cache, file_key(p));
  // A FIFO under the cache file's name, then a PNG far larger than any icon.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  {
    auto svc = start();
    std::optional<std::string> got;
    // Opening a FIFO for reading can block until a writer appears. The 5 s limit is shorter than
    // the request's own 20 s, so a hang shows up here first.
    EXPECT_TRUE(app_index::test_support::finishes_within(5s, {file}, [&] { got = svc->request(p, 20s); }));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, data_url(read(file)));
  }
  // The side of 300 exceeds the 256 pixel limit, while even the raw 360000 bytes stay under the 1
  // MiB file cap, so the dimensions alone cause the rejection.
  RgbaImage big{300, 300, std::vector<std::uint8_t>(300 * 300 * 4, 9)};
  std::ofstream(file, std::ios::binary) << *encode_png(big);
  fake.calls.clear();
  auto got = start()->request(p);
  EXPECT_EQ(fake.count(p), 1) << "extracted again";
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, data_url(read(file)));
}

TEST_F(IconServiceTest, DestructionDoesNotWaitForAStuckExtraction) {
  const std::string p = app("Stuck");
  // Shared with the service thread, which outlives the test's objects if it is left behind.
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false, entered = false;
  };
  auto gate = std::make_shared<Gate>();
  IconServiceOptions o;
  o.cache_dir = cache;
  o.scan = [e = entries] { return e; };
  // Captures the gate by value and nothing of the fixture, so a thread left behind keeps what it
  // waits on alive.
  o.extract = [gate](const std::string&) -> std::optional<std::string> {
    std::unique_lock lk(gate->mu);
    gate->entered = true;
    gate->cv.notify_all();
    gate->cv.wait(lk, [&] { return gate->open; });
    return std::nullopt;
  };
  auto svc = std::make_unique<IconService>(std::move(o));
  {
    // Holds the test until pre-warming is inside the extraction, so the destructor is sure to meet
    // a busy thread.
    std::unique_lock lk(gate->mu);
    gate->cv.wait(lk, [&] { return gate->entered; });
  }
  // Lets the extraction go after 3 s at the latest, so a destructor that waits for it
  // fails the test instead of hanging it.
  std::thread watchdog([gate] {
    std::unique_lock lk(gate->mu);
    gate->cv.wait_for(lk, 3s, [&] { return gate->open; });
    gate->open = true;
    gate->cv.notify_all();
  });
  EXPECT_EQ(svc->request(p, 50ms), std::nullopt);
  const auto t0 = std::chrono::steady_clock::now();
  svc.reset();
  // The bound is 2.5 s, below the watchdog's 3 s, so a destructor that waited for the extraction
  // would exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kStopGrace + 2s);
  {
    // Releases both the extraction and the watchdog, so the join below need not last the full 3 s.
    std::lock_guard lk(gate->mu);
    gate->open = true;
    gate->cv.notify_all();
  }
  watchdog.join();
}

TEST_F(IconServiceTest, StoppedServiceAnswersNull) {
  const std::string p = app("Any");
  fake.delay = 200ms;
  auto svc = start();
  std::this_thread::sleep_for(30ms);  // the pre-warm extraction of p is under way
  IconService* raw = svc.get();
  // Needs its own thread because request() blocks until the destructor, run by the stopper, takes
  // it off the queue and answers it. The stop comes about 60 ms into a 200 ms extraction, which
  // therefore ends within the 500 ms grace period.
  std::thread t([raw, p] { EXPECT_EQ(raw->request(p, 5s), std::nullopt) << "queued behind the stop"; });
  std::this_thread::sleep_for(30ms);
  // The request above waits behind the pre-warm extraction; stopping answers it.
  std::thread stopper([&] { svc.reset(); });
  t.join();
  stopper.join();
}

}  // namespace
}  // namespace lumo::app_icons

// Runs the real gen_asset_table binary over small trees in a temporary folder and
// reads back what it wrote: the blob and the records of asset_index.cpp.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/assets/asset_table.h"

namespace fs = std::filesystem;

namespace lumo::assets {
namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parent folders, so a test can name a deep path at once; the explicit length
// keeps NUL bytes in random content.
void put(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "lumo-assets-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct RunResult {
  int exit_code;
  std::string stderr_text;
};

// Runs the generator as a child process and waits for it to end before reading the log. The exit
// code is the generator's own, 127 when the log could not be opened or the program not started,
// and -1 when the child did not exit normally, such as after a signal.
RunResult run_generator(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  std::string exe = LUMO_GEN_ASSET_TABLE;
  argv.push_back(exe.data());
  // execv takes pointers to mutable characters, so argv points into this copy, which must not be
  // changed once the pointers are taken.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the child's stderr goes to the log. The child leaves with _exit so that it does not
    // flush buffers or run exit handlers inherited from the test process.
    if (!freopen(log.c_str(), "w", stderr)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(log)};
}

struct Record {
  std::string path;
  std::string mime;
  std::uint64_t offset, compressed_size, raw_size;
};

// Undoes the generator's string literals: printable ASCII plus \ooo escapes.
std::string unquote(std::string_view lit) {
  std::string out;
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
    if (lit[i] == '\\') {
      // Three octal digits give one byte: \347 is 3*64 + 4*8 + 7 = 231, or 0xE7. Skipping 3 here
      // plus the loop's own step passes all four characters.
      out += static_cast<char>(std::stoi(std::string(lit.substr(i + 1, 3)), nullptr, 8));
      i += 3;
    } else {
      out += lit[i];
    }
  }
  return out;
}

// Reads the mime list and the record rows back out of asset_index.cpp.
std::vector<Record> parse_index(const std::string& source) {
  std::vector<std::string> mimes;
  std::vector<Record> records;
  std::istringstream lines(source);
  // Tracks whether the reader is inside the MIME list. That list has to come before the record
  // rows, since each row's MIME number is looked up in it at once.
  bool in_mimes = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("kMimes[] = {") != std::string::npos) {
      in_mimes = true;
    } else if (in_mimes && line == "};") {
      in_mimes = false;
    } else if (in_mimes) {
      mimes.push_back(unquote(line.substr(line.find('"'), line.rfind('"') - line.find('"') + 1)));
    } else if (line.starts_with("    {\"")) {
      const auto open = line.find('"');
      // Finds the closing quote. An escape is passed over as a unit of four characters, such as
      // \042, so its digits are never examined one by one.
      std::size_t close = open + 1;
      while (line[close] != '"') close += line[close] == '\\' ? 4 : 1;
      Record r;
      r.path = unquote(line.substr(open, close - open + 1));
      std::istringstream nums(line.substr(close + 1));
      // Takes the separators: the text after the path reads like ", 2, 0, 0, 4, 9}", and >> skips
      // the spaces. A row with fewer than five numbers leaves the stream failed, which the check
      // below reports.
      char comma;
      std::size_t path_size, mime;
      nums >> comma >> path_size >> comma >> mime >> comma >> r.offset >> comma >> r.compressed_size >> comma >>
          r.raw_size;
      EXPECT_TRUE(nums) << line;
      EXPECT_EQ(path_size, r.path.size()) << line;
      EXPECT_LT(mime, mimes.size()) << line;
      r.mime = mime < mimes.size() ? mimes[mime] : "";
      records.push_back(r);
    }
  }
  return records;
}

// The same size and seed give the same bytes on each run. The test below uses this to create two
// identical files from seed 4.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(AssetGenerator, PacksEveryFileOfEveryRootAndRoundTrips) {
  TempDir tmp;
  const fs::path dist = tmp.path() / "dist", art = tmp.path() / "assets", out = tmp.path() / "out";
  std::string big_json = "{\"frames\":[";
  // The repetitive frames make text that compresses well, which the tenfold check further down
  // needs. Each frame ends in a comma, so the closing {} keeps the JSON valid.
  for (int i = 0; i < 20000; ++i) big_json += "{\"t\":" + std::to_string(i) + ",\"eye\":\"blink\"},";
  big_json += "{}]}";

  struct File {
    fs::path file;
    std::string key;  // empty: must not be packed
    std::string mime;
    std::string content;
  };
  const std::vector<File> files = {
      {dist / "index.html", "/index.html", "text/html; charset=utf-8", "<!doctype html><title>Lumo</title>"},
      {dist / "search.html", "/search.html", "text/html; charset=utf-8", "<!doctype html><title>搜索</title>"},
      {dist / "assets/main-abc123.js", "/assets/main-abc123.js", "text/javascript; charset=utf-8", "export {};"},
      {dist / "assets/main-abc123.css", "/assets/main-abc123.css", "text/css; charset=utf-8", "body{}"},
      {dist / "assets/logo.svg", "/assets/logo.svg", "image/svg+xml", "<svg/>"},
      {dist / "assets/font.woff2", "/assets/font.woff2", "font/woff2", random_bytes(300, 1)},
      {dist / "assets/photo.JPG", "/assets/photo.JPG", "image/jpeg", random_bytes(300, 2)},
      {dist / "assets/pinyin.wasm", "/assets/pinyin.wasm", "application/wasm", random_bytes(64, 3)},
      {dist / "LICENSE.txt", "/LICENSE.txt", "text/plain; charset=utf-8", "MIT"},
      {dist / "README", "/README", "application/octet-stream", "no extension"},
      {dist / ".vite/manifest.json", "", "", "{}"},
      {art / "expressions/timelines.json", "/expressions/timelines.json", "application/json", big_json},
      {art / "characters/lumo01/Lumo_GameRig.glb", "/characters/lumo01/Lumo_GameRig.glb", "model/gltf-binary",
       random_bytes(200000, 4)},
      {art / "characters/lumo02/表情图集-单眼-1.png", "/characters/lumo02/表情图集-单眼-1.png", "image/png",
       random_bytes(5000, 5)},
      {art / "characters/lumo02/Textures/Lumo_GameRig/Cat-Body.PNG",
       "/characters/lumo02/Textures/Lumo_GameRig/Cat-Body.PNG", "image/png", random_bytes(100, 6)},
      {art / "models/Lumo_GameRig.glb", "/models/Lumo_GameRig.glb", "model/gltf-binary", random_bytes(200000, 4)},
      {art / "models/accessories/empty.glb", "/models/accessories/empty.glb", "model/gltf-binary", ""},
      {art / "models/.DS_Store", "", "", "junk"},
  };
  for (const File& f : files) put(f.file, f.content);

  // The last root does not exist, and the run must still succeed: a missing root counts as empty.
  const auto run = run_generator({out.string(), dist.string(), art.string(), (tmp.path() / "no-such-root").string()},
                                 tmp.path() / "log");
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;

  const std::string blob = slurp(out / "asset_blob.bin");
  const std::vector<Record> records = parse_index(slurp(out / "asset_index.cpp"));
  // std::map orders keys by their bytes, the order the records must have, so the two can be walked
  // side by side. Files with no key are left out, so a packed dotfile makes the counts differ.
  std::map<std::string, const File*> expected;
  for (const File& f : files) {
    if (!f.key.empty()) expected[f.key] = &f;
  }
  ASSERT_EQ(records.size(), expected.size());

  // Streams lie back to back; a file identical to an earlier one reuses its stream.
  std::uint64_t next_offset = 0;
  std::map<std::string, std::uint64_t> offset_of_content;
  auto want = expected.begin();
  for (const Record& r : records) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(r.path, want->first) << "records must be sorted by path bytes";
    EXPECT_EQ(r.mime, want->second->mime);
    // emplace inserts just the first file with a given content. The two 200000-byte models are
    // identical: the one under /characters sorts first and stores the stream, and the one under
    // /models must point back to the same offset.
    const auto [seen, fresh] = offset_of_content.emplace(want->second->content, r.offset);
    if (fresh) {
      EXPECT_EQ(r.offset, next_offset);
      next_offset = r.offset + r.compressed_size;
    } else {
      EXPECT_EQ(r.offset, seen->second) << "identical files share one stream";
    }
    // Stops the test before the entry below would view memory past the blob.
    ASSERT_LE(r.offset + r.compressed_size, blob.size());
    const AssetEntry entry{r.path, r.mime,
                           {reinterpret_cast<const std::uint8_t*>(blob.data()) + r.offset, r.compressed_size},
                           r.raw_size};
    const auto body = decode_asset(entry);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, want->second->content);
    ++want;
  }
  // The distinct streams fill the blob to its last byte, with no unused tail.
  EXPECT_EQ(next_offset, blob.size());
  for (const Record& r : records) {
    if (r.path == "/expressions/timelines.json") {
      EXPECT_LT(r.compressed_size * 10, r.raw_size) << "text is compressed";
    }
  }

  const std::string assembly = slurp(out / "asset_blob.S");
  // An absolute path lets the assembler find the blob from whatever folder it runs in.
  EXPECT_NE(assembly.find(".incbin \"" + fs::absolute(out / "asset_blob.bin").string() + "\""), std::string::npos);
  // This section tells the linker that the object needs no executable stack.
  EXPECT_NE(assembly.find(".section .note.GNU-stack"), std::string::npos);

  // Same inputs, same bytes: no time stamps, no dependence on listing order.
  const std::string index_before = slurp(out / "asset_index.cpp");
  // This run overwrites the same output folder and leaves out the missing root, which must make no
  // difference.
  ASSERT_EQ(run_generator({out.string(), dist.string(), art.string()}, tmp.path() / "log").exit_code, 0);
  EXPECT_EQ(slurp(out / "asset_blob.bin"), blob);
  EXPECT_EQ(slurp(out / "asset_index.cpp"), index_before);
  EXPECT_EQ(slurp(out / "asset_blob.S"), assembly);
}

TEST(AssetGenerator, FailsOnWhatItCannotPackInsteadOfDroppingIt) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. The arguments are the two
    // root paths, which do not exist yet when make is called.
    void (*make)(const fs::path& a, const fs::path& b);
    const char* mentioned;  // in the error text
  };
  const Case cases[] = {
      {"same key in two roots",
       [](const fs::path& a, const fs::path& b) {
         put(a / "assets/x.js", "1");
         put(b / "assets/x.js", "2");
       },
       "/assets/x.js"},
      {"name that is not UTF-8", [](const fs::path& a, const fs::path&) { put(a / "bad\xff.png", "1"); },
       "bad"},
      {"backslash in a name", [](const fs::path& a, const fs::path&) { put(a / "a\\b.js", "1"); }, "a\\b.js"},
      {"directory symlink",
       [](const fs::path& a, const fs::path& b) {
         put(b / "real/x.js", "1");
         fs::create_directories(a);
         fs::create_directory_symlink(b / "real", a / "linked");
       },
       "linked"},
      {"fifo",
       [](const fs::path& a, const fs::path&) {
         fs::create_directories(a);
         ASSERT_EQ(mkfifo((a / "pipe").c_str(), 0600), 0);
       },
       "pipe"},
      {"root is a file", [](const fs::path& a, const fs::path&) { put(a, "not a folder"); }, "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path a = tmp.path() / "dist", b = tmp.path() / "assets", out = tmp.path() / "out";
    c.make(a, b);
    const auto run = run_generator({out.string(), a.string(), b.string()}, tmp.path() / "log");
    EXPECT_NE(run.exit_code, 0);
    // The text matters as much as the code: a generator that could not be started also gives a
    // nonzero exit code, but leaves nothing in the log that names the culprit.
    EXPECT_NE(run.stderr_text.find(c.mentioned), std::string::npos) << run.stderr_text;
    // A failed run must leave no index that a later build step could compile.
    EXPECT_FALSE(fs::exists(out / "asset_index.cpp"));
  }
}

}  // namespace
}  // namespace lumo::assets

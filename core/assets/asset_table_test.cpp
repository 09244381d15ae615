/*
 * Tests the asset table from raw index records through decoded streams to request paths. Small
 * hand-built tables and blobs cover the refusals, a fixture packed from source files during the
 * build shows that decoding gives back the original bytes, and the table compiled into the program
 * is checked entry by entry.
 */
#include "core/assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/assets/asset_index.h"

namespace lumo::assets::detail {
extern const IndexData lumo_fixture_index;  // testdata/ packed at build time
}

namespace lumo::assets {
namespace {

std::string read_source(const std::string& rel) {
  std::ifstream in(std::string(LUMO_ASSET_FIXTURE_DIR) + "/" + rel, std::ios::binary);
  EXPECT_TRUE(in) << rel;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A rejected index is reported here and gives an empty table, so a caller that checks the size
// stops there instead of reading an error as entries.
std::vector<AssetEntry> fixture_table() {
  auto entries = detail::entries_from_index(detail::lumo_fixture_index);
  EXPECT_TRUE(entries) << entries.error();
  return entries ? *entries : std::vector<AssetEntry>{};
}

std::string brotli(std::string_view raw) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
  // size goes in as the room available and comes back as the length of the finished stream; the
  // resize then drops the unused tail, which decode_asset would refuse as trailing bytes.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, raw.size(),
                                    reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Views s without copying it, so s must outlive each entry built from the result.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Every byte outside the unreserved set escaped, as a browser would for a UTF-8 name.
std::string percent_encode(std::string_view key) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      // High half first, then low: byte 0xE8 becomes %E8.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

TEST(AssetTable, FixturePackedAtBuildTimeServesItsSourceFiles) {
  struct Case {
    const char* key;
    const char* source;
    const char* mime;
  };
  const Case cases[] = {
      {"/assets/glue-77aa01.js", "pages/assets/glue-77aa01.js", "text/javascript; charset=utf-8"},
      {"/assets/index-3f9a1c.js", "pages/assets/index-3f9a1c.js", "text/javascript; charset=utf-8"},
      {"/characters/lumo02/表情图集-嘴巴.png", "art/characters/lumo02/表情图集-嘴巴.png", "image/png"},
      {"/index.html", "pages/index.html", "text/html; charset=utf-8"},
      {"/models/empty.bin", "art/models/empty.bin", "application/octet-stream"},
  };
  const std::vector<AssetEntry> table = fixture_table();
  // The cases are listed in byte order of their keys, as the table is, so index i pairs them;
  // equal sizes keep cases[i] in range.
  ASSERT_EQ(table.size(), std::size(cases)) << "the dotfile art/.keep must not be packed";
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(cases[i].key);
    EXPECT_EQ(table[i].path, cases[i].key);
    EXPECT_EQ(table[i].mime, cases[i].mime);
    EXPECT_EQ(find_asset(table, cases[i].key), &table[i]);
    const auto body = decode_asset(table[i]);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, read_source(cases[i].source));
  }
}

TEST(AssetTable, CompiledTableIsWellFormedAndEveryEntryDecodes) {
  // Checked directly first, since all_assets turns a rejected index into an empty table, over
  // which the loop below would pass without testing anything.
  const auto entries = detail::entries_from_index(detail::lumo_assets_index);
  ASSERT_TRUE(entries) << entries.error();
  const auto table = all_assets();
  ASSERT_EQ(table.size(), entries->size());
  for (const AssetEntry& e : table) {
    SCOPED_TRACE(std::string(e.path));
    EXPECT_EQ(find_asset(e.path), &e);
    EXPECT_FALSE(e.mime.empty());
    const auto body = decode_asset(e);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(body->size(), e.raw_size);
  }
  // Nothing outside the table is reachable, whatever is on this machine's disk.
  for (const char* outside : {"/etc/passwd", "/proc/self/environ", "/../../etc/passwd", "file:///etc/passwd"}) {
    EXPECT_EQ(find_asset(outside), nullptr) << outside;
    EXPECT_EQ(resolve_request_path(outside), std::nullopt) << outside;
  }
}

TEST(AssetRequestPath, ServesExactKeysOnly) {
  // Keys chosen so that a resolver which normalises "..", decodes "%2F" or
  // collapses "//" would land on a real entry instead of refusing.
  const std::string body = "x";
  // Rows are put in byte order by hand because the lookup is a binary search. One shared body
  // serves them all: it is not a brotli stream, but this test compares keys and decodes nothing.
  const std::vector<AssetEntry> table = {
      {"/100%.txt", "text/plain", bytes(body), 1},
      {"/assets/x", "text/plain", bytes(body), 1},
      {"/characters/lumo02/表情图集-单眼-1.png", "image/png", bytes(body), 1},
      {"/index.html", "text/html", bytes(body), 1},
      {"/x", "text/plain", bytes(body), 1},
  };
  struct Case {
    const char* request;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"/index.html", "/index.html"},
      {"/index.html?v=3#top", "/index.html"},
      {"/index.html#frag?q=1", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/characters/lumo02/%E8%A1%A8%E6%83%85%E5%9B%BE%E9%9B%86-%E5%8D%95%E7%9C%BC-1.png",
       "/characters/lumo02/表情图集-单眼-1.png"},
      {"/characters/lumo02/%e8%a1%a8%e6%83%85%e5%9b%be%e9%9b%86-%e5%8d%95%e7%9c%bc-1.png",
       "/characters/lumo02/表情图集-单眼-1.png"},
      {"/characters/lumo02/表情图集-单眼-1.png", "/characters/lumo02/表情图集-单眼-1.png"},
      {"/100%25.txt", "/100%.txt"},
      {"/100%2525.txt", std::nullopt},  // decoded once only
      {"/does-not-exist", std::nullopt},
      {"/../x", std::nullopt},
      {"/assets/../x", std::nullopt},
      {"/assets/./x", std::nullopt},
      {"/%2e%2e/x", std::nullopt},
      {"/assets/%2E%2E/x", std::nullopt},
      {"/assets%2Fx", std::nullopt},
      {"/assets%2fx", std::nullopt},
      {"/assets%5Cx", std::nullopt},
      {"/assets\\x", std::nullopt},
      {"\\index.html", std::nullopt},
      {"//index.html", std::nullopt},
      {"/assets//x", std::nullopt},
      {"/index.html/..", std::nullopt},
      {"/index.html/", std::nullopt},
      {"index.html", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"?/index.html", std::nullopt},
      {"/index.html%00", std::nullopt},
      {"/index.html%", std::nullopt},
      {"/index.html%2", std::nullopt},
      {"/%zzindex.html", std::nullopt},
      {"/%C0%AFx", std::nullopt},  // overlong "/"
      {"/x%FF", std::nullopt},
      {"/x%0A", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_request_path(c.request, table), c.key) << "request " << c.request;
  }
}

TEST(AssetRequestPath, EveryPackedKeyIsReachableWhenFullyEscaped) {
  // The fixture comes first so that real keys, one of them with Chinese characters, are tested
  // even when the compiled table is empty.
  std::vector<std::vector<AssetEntry>> tables = {fixture_table()};
  const auto compiled = all_assets();
  tables.emplace_back(compiled.begin(), compiled.end());
  for (const auto& table : tables) {
    for (const AssetEntry& e : table) {
      const std::string key(e.path);
      EXPECT_EQ(resolve_request_path(percent_encode(key) + "?v=1", table), key);
      // The unescaped form works for keys without '%', '?' or '#', which the resolver would take
      // for an escape, a query or a fragment.
      EXPECT_EQ(resolve_request_path(key, table), key);
    }
  }
}

TEST(AssetDecode, RejectsStreamsThatDoNotMatchTheirRecord) {
  const std::string raw = R"({"clips":["idle","jump","work","sleep"],"fps":24})";
  const std::string good = brotli(raw);
  const std::string empty = brotli("");
  const std::string stored_raw = raw;  // what a packer that forgot to compress would embed
  const std::string truncated = good.substr(0, good.size() - 2);
  // The added byte follows a complete stream, so the decoder succeeds and leaves it unread; the
  // leftover input count is what gives it away.
  const std::string trailing = good + "\x01";
  struct Case {
    const char* name;
    // A reference, so the named streams are not copied. The temporary in the last row lives as
    // long as cases, because brace initialisation binds it straight to this member.
    const std::string& stream;
    std::size_t raw_size;
    bool ok;
  };
  const Case cases[] = {
      {"intact", good, raw.size(), true},
      {"empty file", empty, 0, true},
      {"recorded size too small", good, raw.size() - 1, false},
      {"recorded size too large", good, raw.size() + 1, false},
      {"truncated stream", truncated, raw.size(), false},
      {"bytes after the stream", trailing, raw.size(), false},
      {"raw bytes instead of a stream", stored_raw, raw.size(), false},
      {"no stream at all", std::string(), 0, false},
  };
  for (const Case& c : cases) {
    const auto out = decode_asset(AssetEntry{"/timelines.json", "application/json", bytes(c.stream), c.raw_size});
    EXPECT_EQ(out.ok(), c.ok) << c.name;
    // The empty file decodes to an empty string, not to raw, so its content comparison is skipped;
    // its success is already checked above.
    if (out && c.raw_size) {
      EXPECT_EQ(*out, raw) << c.name;
    } else if (!out) {
      EXPECT_NE(out.error().find("/timelines.json"), std::string::npos) << c.name;
    }
  }
}

TEST(AssetIndex, RejectsRecordsOutsideTheBlobOrOutOfOrder) {
  // Eight bytes are enough, since entries_from_index compares positions and never reads the blob.
  // In the consistent case the records take bytes 0 to 3 and 4 to 7; in "past the end" the second
  // asks for 5 bytes where 8 - 4 = 4 remain. The raw size of 9 plays no part in these checks.
  static const unsigned char blob[8] = {};
  static const char* const mimes[] = {"text/plain"};
  struct Case {
    const char* name;
    std::vector<detail::IndexRecord> records;
    bool ok;
  };
  const Case cases[] = {
      {"consistent", {{"/a", 2, 0, 0, 4, 9}, {"/b", 2, 0, 4, 4, 9}}, true},
      {"past the end", {{"/a", 2, 0, 0, 4, 9}, {"/b", 2, 0, 4, 5, 9}}, false},
      {"offset overflow", {{"/a", 2, 0, ~std::uint64_t{0}, 2, 9}}, false},
      {"unsorted", {{"/b", 2, 0, 0, 4, 9}, {"/a", 2, 0, 4, 4, 9}}, false},
      {"duplicate", {{"/a", 2, 0, 0, 4, 9}, {"/a", 2, 0, 4, 4, 9}}, false},
      {"unknown mime", {{"/a", 2, 1, 0, 4, 9}}, false},
  };
  for (const Case& c : cases) {
    // There is one MIME type, so index 0 is the last valid one and the "unknown mime" record with
    // index 1 is refused. The struct borrows the records from c.
    const detail::IndexData index{c.records.data(), c.records.size(), mimes, 1, blob, blob + sizeof blob};
    EXPECT_EQ(detail::entries_from_index(index).ok(), c.ok) << c.name;
  }
}

}  // namespace
}  // namespace lumo::assets

// The archive's file text: a reader that goes straight from text to the archive's
// structures and a writer that goes straight back, with no JSON document in
// between. Every ledger command reads and writes the whole archive, so this is the
// ledger's hot path; the result is byte for byte what the JSON library would write
// (see archive_json_test.cpp).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/companionship/archive_json.h"

namespace lumo::companionship {
namespace {

// Deeper documents are refused: copying and writing a JSON value recurse once per
// level, and the archive itself is never deeper than a handful.
constexpr int kMaxDepth = 256;

// ---------------------------------------------------------------- reading

// Where a value sits, for error texts: "history[2].activeIntervals[0]".
struct Path {
  const Path* parent = nullptr;
  const char* key = nullptr;  // null: an index
  size_t index = 0;
  // Builds the text from the root down by asking the parent first. A Path holds plain pointers to
  // the stack frames of the callers still reading, so it is valid only during the read and costs
  // nothing until an error needs it. Keys are joined with a dot, except the first one; an index is
  // never preceded by a dot.
  std::string str() const {
    std::string out = parent ? parent->str() : "";
    if (key) {
      if (!out.empty()) out += ".";
      out += key;
    } else {
      out += "[" + std::to_string(index) + "]";
    }
    return out;
  }
};

// The suffix for error texts. A null path stands for the root, which has no name, so the message
// then ends without " at ".
std::string at(const Path* p) {
  std::string s = p ? p->str() : "";
  return s.empty() ? "" : " at " + s;
}

// A cursor over the text plus the first error. The read methods return false on failure and
// callers stop at once; the position and the depth are not restored after an error, so nothing
// more may be read then. The text is only viewed and must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // An empty error text means no failure, so a message passed to fail() must never be empty.
  bool failed() const { return !err_.empty(); }
  Err error() const { return Err{err_}; }
  // Keeps the first error: callers on the way out may add their own, but the innermost cause is
  // the one reported. Returning false lets a caller write `return fail(...)`.
  bool fail(std::string text) {
    if (err_.empty()) err_ = std::move(text);
    return false;
  }
  bool syntax(const char* what) {
    size_t line = 1, col = 1;
    // The second bound matters because object() and array() step past the separator before judging
    // it, so at the end of input the position can be one beyond the text.
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') ++line, col = 1;
      else ++col;
    }
    return fail("invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what);
  }

  void ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) ++pos_;
  }
  // Returns '\0' at the end of the text, which matches no character the callers look for. A real
  // NUL byte in the text looks the same here, which is why at_end() compares positions instead.
  char peek() {
    ws();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  bool at_end() {
    ws();
    return pos_ == s_.size();
  }
  bool expect(char c, const char* what) {
    if (peek() != c) return syntax(what);
    ++pos_;
    return true;
  }

  // Calls on_key(key, path) for each member; it reads the value or returns
  // false without reading it, and the value is skipped.
  template <class F>
  bool object(const Path* path, F&& on_key) {
    if (peek() != '{') return type_error(path, "an object");
    // The depth goes up before the check, so 256 open brackets are accepted and the 257th is
    // refused. Objects and arrays share the counter, which bounds the recursion of the whole
    // reader.
    if (++depth_ > kMaxDepth) return syntax("nesting too deep");
    ++pos_;
    std::string key;
    if (peek() == '}') {
      ++pos_;
      --depth_;
      return true;
    }
    for (;;) {
      // This also refuses a trailing comma: after the comma in `{"a":1,}` the next character is
      // '}' and not a quote.
      if (peek() != '"') return syntax("expected a member name");
      if (!string(key)) return false;
      if (!expect(':', "expected ':'")) return false;
      // Puts the position exactly on the value. boolean() counts on this, since literal() does not
      // skip whitespace, and the position saved next is where an unknown member's value is skipped
      // from.
      ws();
      size_t before = pos_;
      bool handled = on_key(std::string_view(key));
      // A false from on_key has two meanings: the key is unknown, or reading its value failed. The
      // stored error tells them apart, so it must be checked before the value is skipped.
      if (failed()) return false;
      if (!handled) {
        pos_ = before;
        if (!skip()) return false;
      }
      char c = peek();
      ++pos_;
      if (c == '}') break;
      if (c != ',') return syntax("expected ',' or '}'");
    }
    --depth_;
    return true;
  }

  // Calls item(path_of_element) for each element; item must read it.
  template <class F>
  bool array(const Path* path, F&& item) {
    if (peek() != '[') return type_error(path, "a list");
    if (++depth_ > kMaxDepth) return syntax("nesting too deep");
    ++pos_;
    if (peek() == ']') {
      ++pos_;
      --depth_;
      return true;
    }
    for (size_t i = 0;; ++i) {
      // The element's path lives on the stack for one round of the loop, so item may pass the
      // pointer on to nested reads but must not keep it.
      Path element{path, nullptr, i};
      // Here false always ends the read, with no check of the stored error as in object(). An item
      // that returns false must therefore have called fail() or syntax() first, or the failure
      // would carry no message.
      if (!item(&element)) return false;
      char c = peek();
      ++pos_;
      if (c == ']') break;
      if (c != ',') return syntax("expected ',' or ']'");
    }
    --depth_;
    return true;
  }

  // Reads into 64 bits first and narrows afterwards, so that a wrong kind of value and a number
  // that is merely too large get different messages. A minus sign fails the first digit test and
  // is reported as a wrong type.
  template <class T>
  bool uint(const Path* path, T& out) {
    constexpr std::uint64_t max = std::numeric_limits<T>::max();
    const char* name = sizeof(T) == 8 ? "u64" : sizeof(T) == 4 ? "u32" : "u8";
    char c = peek();
    if (c < '0' || c > '9') return type_error(path, name);
    size_t start = pos_;
    // from_chars would accept "007" as 7, but JSON does not allow it, so leading zeros are refused
    // here. A single 0 passes.
    if (c == '0' && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' && s_[pos_ + 1] <= '9') {
      return syntax("leading zero in a number");
    }
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s_.data() + pos_, s_.data() + s_.size(), v);
    size_t after = static_cast<size_t>(end - s_.data());
    // A fraction, an exponent or a value beyond u64 is a float in JSON terms.
    bool is_float = ec == std::errc::result_out_of_range ||
                    (after < s_.size() && (s_[after] == '.' || s_[after] == 'e' || s_[after] == 'E'));
    // The position goes back to the start of the number so that type_error() quotes all of it:
    // "1.5" is shown whole, not as ".5".
    if (is_float) {
      pos_ = start;
      return type_error(path, name);
    }
    pos_ = after;
    // A plain integer too large for the member: 300 read into an 8-bit member passes the float
    // test and stops here, while 255 is stored.
    if (v > max) return fail("invalid value" + at(path) + ": " + std::to_string(v) + " is out of range");
    out = static_cast<T>(v);
    return true;
  }
  // null empties the optional, so a repeated key cannot leave an earlier value behind. A number is
  // read into a local first, and the optional is set only when that succeeds.
  template <class T>
  bool opt_uint(const Path* path, std::optional<T>& out) {
    if (null()) {
      out.reset();
      return true;
    }
    T v{};
    if (!uint(path, v)) return false;
    out = v;
    return true;
  }
  bool text(const Path* path, std::string& out) {
    if (peek() != '"') return type_error(path, "a string");
    return string(out);
  }
  bool opt_text(const Path* path, std::optional<std::string>& out) {
    if (null()) {
      out.reset();
      return true;
    }
    std::string v;
    if (peek() != '"') return type_error(path, "a string or null");
    if (!string(v)) return false;
    out = std::move(v);
    return true;
  }
  // Needs the position to be on the value already. Only the word itself is compared; for "truex"
  // the leftover "x" is refused by the enclosing object, which expects ',' or '}'.
  bool boolean(const Path* path, bool& out) {
    if (literal("true")) return out = true, true;
    if (literal("false")) return out = false, true;
    return type_error(path, "a boolean");
  }
  // Consumes the word when it is there and otherwise leaves the value unread, so a caller can go
  // on to try another type.
  bool null() {
    ws();
    return literal("null");
  }
  // The raw text of the next value (checked), for values kept as JSON.
  bool raw(std::string_view& out) {
    ws();
    // Taken after the whitespace, so the piece starts at the value and ends right after it. It is
    // a view into the reader's text, not a copy.
    size_t start = pos_;
    if (!skip()) return false;
    out = s_.substr(start, pos_ - start);
    return true;
  }

 private:
  bool literal(std::string_view word) {
    if (s_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }

  // Reports a value of the wrong kind, quoting up to 40 bytes of it. The value is skipped first to
  // find where it ends; if it turns out not to be valid JSON, that syntax error is kept instead.
  bool type_error(const Path* path, const char* expected) {
    ws();
    size_t start = pos_;
    std::string found;
    if (skip()) found = std::string(s_.substr(start, std::min<size_t>(pos_ - start, 40)));
    if (failed()) return false;  // the value itself is not JSON: that is the error
    std::string key, prefix;
    // A member is named by its key with the place of its parent after it: "invalid type for
    // `startedAt` at history[2]: expected u64, found true". A list element has no key, so its
    // whole path is given: "invalid type at growth.unlockedContent[0]".
    if (path && path->key) {
      key = path->key;
      prefix = path->parent ? path->parent->str() : "";
    } else if (path) {
      prefix = path->str();
    }
    std::string text = key.empty() ? "invalid type" : "invalid type for `" + key + "`";
    if (!prefix.empty()) text += " at " + prefix;
    return fail(text + ": expected " + expected + ", found " + found);
  }

  // Reads exactly four hex digits in either case: "20aC" gives 0x20AC. Fewer than four characters
  // left, or any other character, gives false, and the caller then reports the error.
  static bool hex4(std::string_view s, size_t at, unsigned& out) {
    if (at + 4 > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + 4; ++i) {
      char c = s[i];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // Encodes one code point in one to four bytes: 0x41 stays 41, 0xE9 becomes C3 A9, 0x20AC becomes
  // E2 82 AC and 0x1F600 becomes F0 9F 98 80. The caller has already refused lone surrogates and
  // joined the pairs.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Length of the valid UTF-8 sequence at s[i], 0 when invalid.
  static size_t utf8_len(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t n = s.size() - i;
    auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    // Two-byte sequences start at C2, because C0 and C1 could only encode characters that fit in
    // one byte. Those two, stray continuation bytes and everything from F5 up fall through to the
    // final 0.
    if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      if (n < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
      if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
      if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
      return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (n < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
      // F0 followed by less than 90 would encode a value below 0x10000, which belongs in three
      // bytes; F4 followed by 90 or more would go beyond 0x10FFFF, the last Unicode code point.
      if (c == 0xF0 && b(i + 1) < 0x90) return 0;
      if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
      return 4;
    }
    return 0;
  }

  // At an opening quote.
  bool string(std::string& out) {
    // Clearing first lets object() reuse one string for all its keys. The caller must have seen
    // the quote, since the next step passes over it without a check.
    out.clear();
    ++pos_;
    for (;;) {
      size_t run = pos_;
      // Collects a run of plain ASCII and appends it in one go. The run stops at whatever needs a
      // decision: the closing quote, a backslash, a control character or a byte of a multi-byte
      // character.
      while (pos_ < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++pos_;
      }
      out.append(s_.data() + run, pos_ - run);
      if (pos_ >= s_.size()) return syntax("unterminated string");
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return syntax("control character in a string");
      // The sequence is checked and then copied unchanged, so text outside ASCII reaches the
      // members as the same UTF-8 bytes the file holds.
      if (c >= 0x80) {
        size_t n = utf8_len(s_, pos_);
        if (n == 0) return syntax("invalid UTF-8 in a string");
        out.append(s_.data() + pos_, n);
        pos_ += n;
        continue;
      }
      // A backslash escape.
      if (pos_ + 1 >= s_.size()) return syntax("unterminated string");
      char e = s_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(s_, pos_, cp)) return syntax("invalid \\u escape");
          pos_ += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned lo = 0;
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u' || !hex4(s_, pos_ + 2, lo) ||
                lo < 0xDC00 || lo > 0xDFFF) {
              return syntax("unpaired surrogate in a \\u escape");
            }
            pos_ += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return syntax("unpaired surrogate in a \\u escape");
          }
          put_utf8(out, cp);
          break;
        }
        default: return syntax("invalid escape in a string");
      }
    }
  }

  // Checks JSON's number grammar and keeps no value, since it is used only for skipping. It is
  // also where any character that starts no value ends up, hence the message "expected a value".
  bool number() {
    size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      size_t d = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ - d;
    };
    // A leading zero stands alone. In "012" the number ends after the 0, and the enclosing object
    // or array then refuses the 1 because it is not a separator.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else if (digits() == 0) {
      pos_ = start;
      return syntax("expected a value");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) return syntax("expected digits after '.'");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (digits() == 0) return syntax("expected digits in an exponent");
    }
    // A number too large for a double would be written back as null.
    std::string token(s_.substr(start, pos_ - start));
    // strtod needs a terminated string, which a view into the larger text is not, so the token is
    // copied. 1e999 becomes infinity and is refused; a value too small to represent becomes 0 and
    // passes.
    if (!std::isfinite(std::strtod(token.c_str(), nullptr))) return syntax("number out of range");
    return true;
  }

  // Skips one value, checking its syntax.
  bool skip() {
    char c = peek();
    std::string scratch;
    switch (c) {
      case '{':
        // Answering false for every key makes object() skip each value through this same method,
        // so nested values are checked down to the last bracket. No path is needed because only
        // syntax errors can arise here.
        return object(nullptr, [](std::string_view) { return false; });
      case '[':
        return array(nullptr, [this](const Path*) { return skip(); });
      case '"':
        return string(scratch);
      case 't':
        if (literal("true")) return true;
        return syntax("expected a value");
      case 'f':
        if (literal("false")) return true;
        return syntax("expected a value");
      case 'n':
        if (literal("null")) return true;
        return syntax("expected a value");
      default:
        return number();
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string err_;
};

// Reads one object's members by name. Missing required members are reported in
// declared order once the object is read.
class Fields {
 public:
  // Keeps a reference and a pointer only, so the reader and the path must outlive it; each read
  // function makes its own on the stack for one object.
  Fields(Reader& r, const Path* path) : r_(r), path_(path) {}
  // `index` is the member's position in the declared order (for the missing check).
  void require(unsigned index, const char* key) { required_ |= 1ull << index, names_[index] = key; }
  void seen(unsigned index) { seen_ |= 1ull << index; }
  // Meant to run after the object was read without error. Members are compared by position, so
  // with both 3 and 5 missing, the one at position 3 is reported, whatever order the text had.
  bool check() {
    for (unsigned i = 0; i < 64; ++i) {
      if ((required_ & (1ull << i)) && !(seen_ & (1ull << i))) {
        return r_.fail(std::string("missing field `") + names_[i] + "`" + at(path_));
      }
    }
    return true;
  }

 private:
  Reader& r_;
  const Path* path_;
  // One bit per member in each mask, so positions must stay below 64. A position that is seen but
  // was never required has no effect on the check.
  std::uint64_t required_ = 0, seen_ = 0;
  const char* names_[64] = {};
};

// Member dispatch helpers: `M(i, "key", read)` reads when the key matches.
#define MEMBER(i, name, ...)                      \
  if (key == name) {                              \
    f.seen(i);                                    \
    Path p{path, name};                           \
    (void)p;                                      \
    return (__VA_ARGS__);                         \
  }

// The pattern of the readers below: declare the required members, read the object by key, then
// check. The check follows `&&`, so a syntax or type error inside the object is reported rather
// than a missing member. Unknown keys return false and are skipped, which lets a file carry
// members this reader does not know.
bool read_interval(Reader& r, const Path* path, ActiveInterval& v) {
  Fields f(r, path);
  f.require(0, "startedAt");
  f.require(1, "endedAt");
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "startedAt", r.uint(&p, v.startedAt));
    MEMBER(1, "endedAt", r.uint(&p, v.endedAt));
    return false;
  }) && f.check();
}

bool read_intervals(Reader& r, const Path* path, std::vector<ActiveInterval>& out) {
  // The key may occur twice in one object; clearing makes the later list replace the earlier one
  // instead of extending it.
  out.clear();
  return r.array(path, [&](const Path* e) { return read_interval(r, e, out.emplace_back()); });
}

bool read_session(Reader& r, const Path* path, Session& v) {
  Fields f(r, path);
  // The place in this array must equal the number given to MEMBER for the same key, or a member
  // that is present would be reported missing. These numbers follow the array and not the file
  // order: pausedMs is 8 and pausedAt 9, though pausedAt is written first.
  const char* required[] = {"sessionId", "activityId", "petId", "targetSeconds", "startedAt",
                            "activeMs",  "checkpointAt", "paused", "pausedMs"};
  for (unsigned i = 0; i < std::size(required); ++i) f.require(i, required[i]);
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "sessionId", r.text(&p, v.sessionId));
    MEMBER(1, "activityId", r.text(&p, v.activityId));
    MEMBER(2, "petId", r.text(&p, v.petId));
    MEMBER(3, "targetSeconds", r.uint(&p, v.targetSeconds));
    MEMBER(4, "startedAt", r.uint(&p, v.startedAt));
    MEMBER(5, "activeMs", r.uint(&p, v.activeMs));
    MEMBER(6, "checkpointAt", r.uint(&p, v.checkpointAt));
    MEMBER(7, "paused", r.boolean(&p, v.paused));
    MEMBER(8, "pausedMs", r.uint(&p, v.pausedMs));
    MEMBER(9, "pausedAt", r.opt_uint(&p, v.pausedAt));
    MEMBER(10, "recoveryKind", r.opt_text(&p, v.recoveryKind));
    MEMBER(11, "activeIntervals", read_intervals(r, &p, v.activeIntervals));
    return false;
  }) && f.check();
}

bool read_record(Reader& r, const Path* path, Record& v) {
  Fields f(r, path);
  const char* required[] = {"sessionId",     "activityId", "petId",   "targetSeconds", "effectiveSeconds",
                            "pausedSeconds", "startedAt",  "endedAt", "endReason"};
  for (unsigned i = 0; i < std::size(required); ++i) f.require(i, required[i]);
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "sessionId", r.text(&p, v.sessionId));
    MEMBER(1, "activityId", r.text(&p, v.activityId));
    MEMBER(2, "petId", r.text(&p, v.petId));
    MEMBER(3, "targetSeconds", r.uint(&p, v.targetSeconds));
    MEMBER(4, "effectiveSeconds", r.uint(&p, v.effectiveSeconds));
    MEMBER(5, "pausedSeconds", r.uint(&p, v.pausedSeconds));
    MEMBER(6, "startedAt", r.uint(&p, v.startedAt));
    MEMBER(7, "endedAt", r.uint(&p, v.endedAt));
    MEMBER(8, "endReason", r.text(&p, v.endReason));
    MEMBER(9, "activeIntervals", read_intervals(r, &p, v.activeIntervals));
    return false;
  }) && f.check();
}

bool read_allocation(Reader& r, const Path* path, DayAllocation& v) {
  Fields f(r, path);
  const char* required[] = {"rewardDay", "candidatePoints", "awardedPoints", "cappedPoints"};
  for (unsigned i = 0; i < std::size(required); ++i) f.require(i, required[i]);
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "rewardDay", r.text(&p, v.rewardDay));
    MEMBER(1, "candidatePoints", r.uint(&p, v.candidatePoints));
    MEMBER(2, "awardedPoints", r.uint(&p, v.awardedPoints));
    MEMBER(3, "cappedPoints", r.uint(&p, v.cappedPoints));
    return false;
  }) && f.check();
}

bool read_progress(Reader& r, const Path* path, SettlementProgress& v) {
  Fields f(r, path);
  // `upper` is left out because it may be missing or null; either way the optional ends up empty
  // in a fresh element.
  const char* required[] = {"level", "lower", "fromTotal", "toTotal"};
  for (unsigned i = 0; i < std::size(required); ++i) f.require(i, required[i]);
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "level", r.uint(&p, v.level));
    MEMBER(1, "lower", r.uint(&p, v.lower));
    MEMBER(2, "fromTotal", r.uint(&p, v.fromTotal));
    MEMBER(3, "toTotal", r.uint(&p, v.toTotal));
    MEMBER(4, "upper", r.opt_uint(&p, v.upper));
    return false;
  }) && f.check();
}

bool read_settlement(Reader& r, const Path* path, SessionSettlement& v) {
  // Nothing is required, so check() is never called and a missing key leaves its member as it was.
  // The object exists because MEMBER marks each key as seen.
  Fields f(r, path);
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "settlementId", r.text(&p, v.settlementId));
    MEMBER(1, "profileId", r.text(&p, v.profileId));
    MEMBER(2, "petId", r.text(&p, v.petId));
    MEMBER(3, "sessionId", r.text(&p, v.sessionId));
    MEMBER(4, "ruleVersion", r.uint(&p, v.ruleVersion));
    MEMBER(5, "effectiveSeconds", r.uint(&p, v.effectiveSeconds));
    MEMBER(6, "basePoints", r.uint(&p, v.basePoints));
    MEMBER(7, "actualDelta", r.uint(&p, v.actualDelta));
    MEMBER(8, "discardedSeconds", r.uint(&p, v.discardedSeconds));
    MEMBER(9, "dayAllocations", r.array(&p, [&](const Path* e) {
      return read_allocation(r, e, v.dayAllocations.emplace_back());
    }));
    MEMBER(10, "progressStages", r.array(&p, [&](const Path* e) {
      return read_progress(r, e, v.progressStages.emplace_back());
    }));
    MEMBER(11, "beforeTotal", r.uint(&p, v.beforeTotal));
    MEMBER(12, "afterTotal", r.uint(&p, v.afterTotal));
    MEMBER(13, "settledAt", r.uint(&p, v.settledAt));
    MEMBER(14, "resultReason", r.text(&p, v.resultReason));
    MEMBER(15, "timeZone", r.text(&p, v.timeZone));
    MEMBER(16, "currentLevel", r.uint(&p, v.currentLevel));
    MEMBER(17, "levelLower", r.uint(&p, v.levelLower));
    MEMBER(18, "levelUpper", r.opt_uint(&p, v.levelUpper));
    return false;
  });
}

bool read_rule(Reader& r, const Path* path, AffinityRule& v) {
  Fields f(r, path);
  bool ok = r.object(path, [&](std::string_view key) {
    MEMBER(0, "version", r.uint(&p, v.version));
    MEMBER(1, "enabled", r.boolean(&p, v.enabled));
    MEMBER(2, "secondsPerPoint", r.uint(&p, v.secondsPerPoint));
    MEMBER(3, "dailyCap", r.uint(&p, v.dailyCap));
    MEMBER(4, "effectiveAt", r.uint(&p, v.effectiveAt));
    // Clearing first makes the list from the text replace whatever levels the rule held. Each
    // element is read in place, and its reference stays good because the vector does not grow
    // again until the next element.
    MEMBER(5, "levels", (v.levels.clear(), r.array(&p, [&](const Path* e) {
      AffinityLevel& l = v.levels.emplace_back();
      Fields lf(r, e);
      lf.require(0, "level");
      lf.require(1, "requiredTotal");
      return r.object(e, [&](std::string_view k) {
        if (k == "level") {
          lf.seen(0);
          Path lp{e, "level"};
          return r.uint(&lp, l.level);
        }
        if (k == "requiredTotal") {
          lf.seen(1);
          Path lp{e, "requiredTotal"};
          return r.uint(&lp, l.requiredTotal);
        }
        return false;
      }) && lf.check();
    })));
    return false;
  });
  if (!ok) return false;
  // Compares each pair of levels once; neither the number nor the threshold may repeat. Levels
  // 1/0, 2/100 and 3/100 fail on the second and third, which share 100. The order of the list is
  // not checked.
  for (size_t a = 0; a < v.levels.size(); ++a) {
    for (size_t b = a + 1; b < v.levels.size(); ++b) {
      if (v.levels[a].level == v.levels[b].level || v.levels[a].requiredTotal == v.levels[b].requiredTotal) {
        return r.fail("duplicate level or requiredTotal at " + Path{path, "levels"}.str());
      }
    }
  }
  return true;
}

bool read_growth(Reader& r, const Path* path, GrowthState& v) {
  Fields f(r, path);
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "totalAffinity", r.uint(&p, v.totalAffinity));
    MEMBER(1, "unlockedContent", (v.unlockedContent.clear(), r.array(&p, [&](const Path* e) {
      return r.text(e, v.unlockedContent.emplace_back());
    })));
    return false;
  });
}

bool read_ledger(Reader& r, const Path* path, DailyLedger& v) {
  Fields f(r, path);
  const char* required[] = {"profileId", "petId", "rewardDay", "awardedPoints"};
  for (unsigned i = 0; i < std::size(required); ++i) f.require(i, required[i]);
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "profileId", r.text(&p, v.profileId));
    MEMBER(1, "petId", r.text(&p, v.petId));
    MEMBER(2, "rewardDay", r.text(&p, v.rewardDay));
    MEMBER(3, "awardedPoints", r.uint(&p, v.awardedPoints));
    return false;
  }) && f.check();
}

bool read_pending(Reader& r, const Path* path, PendingUi& v) {
  // Does not use MEMBER for `data`, since any JSON value is allowed there and only its extent in
  // the text is wanted.
  Fields f(r, path);
  f.require(0, "id");
  f.require(1, "data");
  return r.object(path, [&](std::string_view key) {
    MEMBER(0, "id", r.text(&p, v.id));
    if (key == "data") {
      f.seen(1);
      std::string_view raw;
      // The raw read applies the syntax and depth checks before the JSON library sees the text.
      // The archive and pendingUi objects already count as two levels, so `data` may nest 254
      // more.
      if (!r.raw(raw)) return false;
      // The last argument turns exceptions off: a parse failure comes back as a discarded value,
      // which is turned into an ordinary error here.
      v.data = Json::parse(raw, nullptr, false);
      if (v.data.is_discarded()) return r.fail("invalid JSON in pendingUi.data");
      return true;
    }
    return false;
  }) && f.check();
}

#undef MEMBER

// Archive members: 0 schemaVersion, 1 profileId, 3 history, 4 settlements, 5 growth,
// 8 cleanExit are required.
bool read_archive(Reader& r, Archive& a) {
  // The root has no name, so paths start at the member: "history[2]" and not "archive.history[2]".
  const Path* path = nullptr;
  Fields f(r, path);
  f.require(0, "schemaVersion");
  f.require(1, "profileId");
  f.require(3, "history");
  f.require(4, "settlements");
  f.require(5, "growth");
  f.require(8, "cleanExit");
  bool ok = r.object(path, [&](std::string_view key) {
    if (key == "schemaVersion") {
      f.seen(0);
      Path p{path, "schemaVersion"};
      if (!r.uint(&p, a.schemaVersion)) return false;
      // Another format version may have any shape; say so rather than name a field.
      if (a.schemaVersion != kSchemaVersion) return r.fail(std::string(kInvalidArchiveText));
      return true;
    }
    // The key is filled in by the branch that matches, before the path is passed on. Until then it
    // would print as an index.
    Path p{path, nullptr};
    if (key == "profileId") return f.seen(1), p.key = "profileId", r.text(&p, a.profileId);
    if (key == "current") {
      f.seen(2);
      p.key = "current";
      // null must be tried before the session is created: emplace() makes the optional hold a
      // value, which would then count as a running session.
      if (r.null()) return a.current.reset(), true;
      return read_session(r, &p, a.current.emplace());
    }
    if (key == "history") {
      f.seen(3);
      p.key = "history";
      a.history.clear();
      return r.array(&p, [&](const Path* e) { return read_record(r, e, a.history.emplace_back()); });
    }
    if (key == "settlements") {
      f.seen(4);
      p.key = "settlements";
      a.settlements.clear();
      return r.array(&p, [&](const Path* e) { return read_settlement(r, e, a.settlements.emplace_back()); });
    }
    // Assigning a fresh value resets the member and yields a reference to it for reading, so a
    // repeated key starts again from the defaults rather than mixing with the first one.
    if (key == "growth") return f.seen(5), p.key = "growth", read_growth(r, &p, a.growth = GrowthState{});
    if (key == "affinityRule") return p.key = "affinityRule", read_rule(r, &p, a.affinityRule = AffinityRule{});
    if (key == "dailyLedger") {
      p.key = "dailyLedger";
      a.dailyLedger.clear();
      return r.array(&p, [&](const Path* e) { return read_ledger(r, e, a.dailyLedger.emplace_back()); });
    }
    if (key == "cleanExit") return f.seen(8), p.key = "cleanExit", r.boolean(&p, a.cleanExit);
    if (key == "revision") return p.key = "revision", r.uint(&p, a.revision);
    if (key == "pendingUi") return p.key = "pendingUi", read_pending(r, &p, a.pendingUi.emplace());
    return false;
  });
  return ok && f.check();
}

// Runs one read function over a complete text. On failure the partly filled value is dropped and
// only the error is returned.
template <class T, class F>
Result<T> read_text(std::string_view text, F&& read) {
  Reader r(text);
  T value{};
  if (!read(r, value)) return r.error();
  // The read function stops right after its value. Whitespace may follow, anything else is an
  // error, so two values in one text are refused.
  if (!r.at_end()) {
    r.syntax("unexpected text after the value");
    return r.error();
  }
  return value;
}

// ---------------------------------------------------------------- writing

// Appends into a string grown geometrically; the many short pieces of an indented
// document cost a pointer bump each instead of a full append.
class Out {
 public:
  // Writes into `target`, reusing its capacity (resizing within it reallocates
  // nothing, and memory already touched costs no page faults).
  Out(std::string& target, size_t estimate) : s_(target) { s_.resize(std::max(s_.capacity(), estimate)); }
  // Hands out room for k bytes and counts them as written, so the caller must fill them all. The
  // pointer is good only until the next call, which may move the string.
  char* grow(size_t k) {
    // At least doubles, with 4096 bytes to spare: at 4090 bytes used of 4096, asking for 10 gives
    // max(8192, 8196) = 8196.
    if (n_ + k > s_.size()) s_.resize(std::max(2 * s_.size(), n_ + k + 4096));
    char* p = s_.data() + n_;
    n_ += k;
    return p;
  }
  void put(const char* d, size_t k) { std::memcpy(grow(k), d, k); }
  void put(std::string_view v) { put(v.data(), v.size()); }
  void put(char c) { *grow(1) = c; }
  // Until this call the string is longer than what was written and its tail is leftover buffer.
  // Cutting it to the written length is the required last step.
  void finish() { s_.resize(n_); }

 private:
  std::string& s_;
  size_t n_ = 0;
};

// Keeps just the depth and whether the open bracket is still empty, which is enough to place
// commas and line breaks. The caller must balance open() and close() and write one value after
// each key() or item().
class Writer {
 public:
  explicit Writer(Out& out) : out_(out) {}

  void open(char c) {
    out_.put(c);
    ++depth_;
    first_ = true;
  }
  void close(char c) {
    --depth_;
    // With nothing written since open(), the bracket closes on the same line, giving `{}`.
    if (!first_) newline();
    out_.put(c);
    // The closed value is itself an entry of the enclosing bracket, so the next entry there needs
    // a comma.
    first_ = false;
  }
  void key(std::string_view k) {
    item();
    // The four extra bytes are the two quotes, the colon and the space. Keys are copied without
    // escaping, so they must be plain text; the ones passed here are literals.
    char* p = out_.grow(k.size() + 4);
    p[0] = '"';
    std::memcpy(p + 1, k.data(), k.size());
    std::memcpy(p + 1 + k.size(), "\": ", 3);
  }
  void item() {
    if (!first_) out_.put(',');
    newline();
    first_ = false;
  }
  // Narrower members are widened by the call, so even an 8-bit one is printed as a number and not
  // as a character. The largest 64-bit value has 20 digits, which fits the buffer.
  void u64(std::uint64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.put(buf, static_cast<size_t>(end - buf));
  }
  void opt_u64(const std::optional<std::uint64_t>& v) {
    if (v) u64(*v);
    else out_.put("null", 4);
  }
  void boolean(bool v) { v ? out_.put("true", 4) : out_.put("false", 5); }
  void text(std::string_view s) {
    // Plain ASCII is copied; anything else goes through the JSON library so the
    // escaping (and the repair of invalid UTF-8) is exactly its own.
    for (char c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
        out_.put(Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
      }
    }
    char* p = out_.grow(s.size() + 2);
    p[0] = '"';
    std::memcpy(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
  }
  void opt_text(const std::optional<std::string>& v) {
    if (v) text(*v);
    else out_.put("null", 4);
  }
  void null() { out_.put("null", 4); }
  // A value written by the JSON library, indented to the current depth.
  void json(const Json& v) {
    std::string dumped = v.dump(2, ' ', false, Json::error_handler_t::replace);
    // Every line break in the dump is layout, since one inside a string is written as an escape.
    // Each gets the current indentation, and the dump's own spaces follow: at depth 2 that is 4 +
    // 2 = 6 for the first level.
    for (char c : dumped) {
      if (c == '\n') newline();
      else out_.put(c);
    }
  }
  // `[]` when empty, else one element per line.
  template <class List, class F>
  void list(const List& items, F&& each) {
    // Only the two brackets are written; the depth and the comma state stay as key() or item()
    // left them.
    if (items.empty()) {
      out_.put("[]", 2);
      return;
    }
    open('[');
    for (const auto& v : items) {
      item();
      each(v);
    }
    close(']');
  }

 private:
  void newline() {
    // One byte for the line break and two spaces per level: at depth 3 that makes 7 bytes.
    const size_t n = 1 + 2 * static_cast<size_t>(depth_);
    char* p = out_.grow(n);
    p[0] = '\n';
    std::memset(p + 1, ' ', n - 1);
  }

  Out& out_;
  int depth_ = 0;
  bool first_ = true;
};

void write_intervals(Writer& w, const std::vector<ActiveInterval>& list) {
  // The list places each element on its own line, so the callback writes just the value and must
  // not call item() itself.
  w.list(list, [&](const ActiveInterval& i) {
    w.open('{');
    w.key("startedAt"), w.u64(i.startedAt);
    w.key("endedAt"), w.u64(i.endedAt);
    w.close('}');
  });
}

// Keys go out in the order of the schema's list, which is part of the file format; the numbering
// in read_session() has no say in it. Empty optionals are written as null and not left out.
void write_session(Writer& w, const Session& s) {
  w.open('{');
  w.key("sessionId"), w.text(s.sessionId);
  w.key("activityId"), w.text(s.activityId);
  w.key("petId"), w.text(s.petId);
  w.key("targetSeconds"), w.u64(s.targetSeconds);
  w.key("startedAt"), w.u64(s.startedAt);
  w.key("activeMs"), w.u64(s.activeMs);
  w.key("checkpointAt"), w.u64(s.checkpointAt);
  w.key("paused"), w.boolean(s.paused);
  w.key("pausedAt"), w.opt_u64(s.pausedAt);
  w.key("pausedMs"), w.u64(s.pausedMs);
  w.key("recoveryKind"), w.opt_text(s.recoveryKind);
  w.key("activeIntervals"), write_intervals(w, s.activeIntervals);
  w.close('}');
}

void write_record(Writer& w, const Record& r) {
  w.open('{');
  w.key("sessionId"), w.text(r.sessionId);
  w.key("activityId"), w.text(r.activityId);
  w.key("petId"), w.text(r.petId);
  w.key("targetSeconds"), w.u64(r.targetSeconds);
  w.key("effectiveSeconds"), w.u64(r.effectiveSeconds);
  w.key("pausedSeconds"), w.u64(r.pausedSeconds);
  w.key("startedAt"), w.u64(r.startedAt);
  w.key("endedAt"), w.u64(r.endedAt);
  w.key("endReason"), w.text(r.endReason);
  w.key("activeIntervals"), write_intervals(w, r.activeIntervals);
  w.close('}');
}

// All members are written, also those at their defaults, although the reader would accept a
// settlement without them.
void write_settlement(Writer& w, const SessionSettlement& s) {
  w.open('{');
  w.key("settlementId"), w.text(s.settlementId);
  w.key("profileId"), w.text(s.profileId);
  w.key("petId"), w.text(s.petId);
  w.key("sessionId"), w.text(s.sessionId);
  w.key("ruleVersion"), w.u64(s.ruleVersion);
  w.key("effectiveSeconds"), w.u64(s.effectiveSeconds);
  w.key("basePoints"), w.u64(s.basePoints);
  w.key("actualDelta"), w.u64(s.actualDelta);
  w.key("discardedSeconds"), w.u64(s.discardedSeconds);
  w.key("dayAllocations");
  w.list(s.dayAllocations, [&](const DayAllocation& d) {
    w.open('{');
    w.key("rewardDay"), w.text(d.rewardDay);
    w.key("candidatePoints"), w.u64(d.candidatePoints);
    w.key("awardedPoints"), w.u64(d.awardedPoints);
    w.key("cappedPoints"), w.u64(d.cappedPoints);
    w.close('}');
  });
  w.key("progressStages");
  w.list(s.progressStages, [&](const SettlementProgress& p) {
    w.open('{');
    w.key("level"), w.u64(p.level);
    w.key("lower"), w.u64(p.lower);
    w.key("upper"), w.opt_u64(p.upper);
    w.key("fromTotal"), w.u64(p.fromTotal);
    w.key("toTotal"), w.u64(p.toTotal);
    w.close('}');
  });
  w.key("beforeTotal"), w.u64(s.beforeTotal);
  w.key("afterTotal"), w.u64(s.afterTotal);
  w.key("settledAt"), w.u64(s.settledAt);
  w.key("resultReason"), w.text(s.resultReason);
  w.key("timeZone"), w.text(s.timeZone);
  w.key("currentLevel"), w.u64(s.currentLevel);
  w.key("levelLower"), w.u64(s.levelLower);
  w.key("levelUpper"), w.opt_u64(s.levelUpper);
  w.close('}');
}

}  // namespace

Result<Archive> parse_archive(std::string_view text) {
  auto a = read_text<Archive>(text, [](Reader& r, Archive& v) { return read_archive(r, v); });
  // A missing profileId already failed in read_archive(); this catches one that is present but
  // empty. The first test comes first because a failed result has no archive to look into.
  if (a && a->profileId.empty()) return Err{std::string(kInvalidArchiveText)};
  return a;
}

Result<Session> session_from_json(const Json& j) {
  // Gives error texts a starting name, since the value stands alone here: a bad member is reported
  // "at current".
  const Path p{nullptr, "current"};
  // The dumped text is a temporary that lives until the whole return expression is done, long
  // enough for the reader's view. The session holds its own copies of the strings.
  return read_text<Session>(j.dump(), [&](Reader& r, Session& v) { return read_session(r, &p, v); });
}
Result<Record> record_from_json(const Json& j) {
  const Path p{nullptr, "record"};
  return read_text<Record>(j.dump(), [&](Reader& r, Record& v) { return read_record(r, &p, v); });
}
Result<SessionSettlement> settlement_from_json(const Json& j) {
  const Path p{nullptr, "settlement"};
  return read_text<SessionSettlement>(j.dump(), [&](Reader& r, SessionSettlement& v) { return read_settlement(r, &p, v); });
}
// Goes through parse_archive(), so the version and profileId rules hold for this source as well.
Result<Archive> archive_from_json(const Json& j) { return parse_archive(j.dump()); }

std::string serialize_archive(const Archive& a) {
  std::string out;
  serialize_archive_to(a, out);
  return out;
}

// Replaces what `target` held; its old content is overwritten and not appended to. Passing the
// same string again saves the allocation once it is large enough.
void serialize_archive_to(const Archive& a, std::string& target) {
  // A rough size to avoid growing on the way: 10 records, 10 settlements and 5 ledger entries give
  // 4096 + 7000 + 10000 + 900 = 21996 bytes. Too low a guess only costs a reallocation, since
  // grow() extends the string as needed.
  Out out(target, 4096 + a.history.size() * 700 + a.settlements.size() * 1000 + a.dailyLedger.size() * 180);
  Writer w(out);
  w.open('{');
  w.key("schemaVersion"), w.u64(a.schemaVersion);
  w.key("profileId"), w.text(a.profileId);
  w.key("current");
  if (a.current) write_session(w, *a.current);
  else w.null();
  // The key order from here to the end must match the schema's list for the archive, or the text
  // would no longer equal what the JSON library writes.
  w.key("history"), w.list(a.history, [&](const Record& r) { write_record(w, r); });
  w.key("settlements"), w.list(a.settlements, [&](const SessionSettlement& s) { write_settlement(w, s); });
  w.key("growth");
  w.open('{');
  w.key("totalAffinity"), w.u64(a.growth.totalAffinity);
  w.key("unlockedContent"), w.list(a.growth.unlockedContent, [&](const std::string& s) { w.text(s); });
  w.close('}');
  w.key("affinityRule");
  const AffinityRule& rule = a.affinityRule;
  w.open('{');
  w.key("version"), w.u64(rule.version);
  w.key("enabled"), w.boolean(rule.enabled);
  w.key("secondsPerPoint"), w.u64(rule.secondsPerPoint);
  w.key("dailyCap"), w.u64(rule.dailyCap);
  w.key("effectiveAt"), w.u64(rule.effectiveAt);
  w.key("levels"), w.list(rule.levels, [&](const AffinityLevel& l) {
    w.open('{');
    w.key("level"), w.u64(l.level);
    w.key("requiredTotal"), w.u64(l.requiredTotal);
    w.close('}');
  });
  w.close('}');
  w.key("dailyLedger"), w.list(a.dailyLedger, [&](const DailyLedger& e) {
    w.open('{');
    w.key("profileId"), w.text(e.profileId);
    w.key("petId"), w.text(e.petId);
    w.key("rewardDay"), w.text(e.rewardDay);
    w.key("awardedPoints"), w.u64(e.awardedPoints);
    w.close('}');
  });
  w.key("cleanExit"), w.boolean(a.cleanExit);
  w.key("revision"), w.u64(a.revision);
  // The one key that is left out when empty. A null would not do, because the reader expects an
  // object under this key.
  if (a.pendingUi) {
    w.key("pendingUi");
    w.open('{');
    w.key("id"), w.text(a.pendingUi->id);
    w.key("data"), w.json(a.pendingUi->data);
    w.close('}');
  }
  w.close('}');
  out.finish();
}

}  // namespace lumo::companionship

// Reading the archive: simdjson's On-Demand API walks the text once and the field
// lists of archive_schema.h say where each value goes. On-Demand leaves the values
// nobody asks for unparsed, so the reader checks those (unknown keys) itself: any
// text that is not JSON is refused wherever it sits.

#include "core/companionship/archive_read.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/companionship/archive_schema.h"

namespace lumo::companionship {
namespace {

namespace ondemand = simdjson::ondemand;
using schema::is_optional;
using schema::is_vector;
using schema::Presence;
using schema::Structure;
using simdjson::error_code;

// Deeper documents are refused: copying and writing a JSON value recurse once per
// level, and the archive itself is never deeper than a handful.
constexpr int kMaxDepth = 256;

// Where a value sits, for error texts: "history[2].activeIntervals[0]".
struct Path {
  // Nodes sit on the stack of the recursive reads and point upwards, so a node is valid only while
  // the calls above it are running. The root value has no node; its path is a null pointer.
  const Path* parent = nullptr;
  std::string_view key;  // empty: an index
  size_t index = 0;
  // Renders the parents first. A key gets a dot only when text precedes it, an index never does:
  // "history", then "history[2]", then "history[2].activeIntervals".
  std::string str() const {
    std::string out = parent ? parent->str() : "";
    if (!key.empty()) {
      if (!out.empty()) out += ".";
      out += key;
    } else {
      out += "[" + std::to_string(index) + "]";
    }
    return out;
  }
  // A top-level key has depth 1 and `history[2]` has depth 2; the nesting limit counts from here.
  int depth() const { return parent ? parent->depth() + 1 : 1; }
};

std::string at(const Path* p) {
  std::string s = p ? p->str() : "";
  return s.empty() ? "" : " at " + s;
}

// A raw simdjson token may run on through the whitespace before the next token. These four
// characters are all the whitespace JSON knows.
std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Only widths of 8, 4 and 1 bytes are told apart; a 16-bit field would be named "u8" unless it
// gets a branch of its own.
template <class T>
constexpr const char* uint_name() {
  return sizeof(T) == 8 ? "u64" : sizeof(T) == 4 ? "u32" : "u8";
}

// Walks the document strictly forwards and fills the structures in place. A method that cannot go
// on records an error and returns false, and its callers pass the false up at once. After a
// failure the target may be half filled and must be thrown away, as both entry points do by
// returning the error instead.
class Reader {
 public:
  // `doc` and `text` give syntax errors their line and column; both may be absent.
  Reader(const ArchiveChecks& checks, ondemand::document* doc, std::string_view text)
      : checks_(checks), doc_(doc), text_(text) {}

  bool failed() const { return !err_.empty(); }
  // Each refusal carries the same kind, a foreign schemaVersion included; only the text tells them
  // apart.
  Err error() const { return Err{err_, ErrorKind::kDamaged}; }
  // The first message wins. An empty `err_` means no error, so a failure needs a text that is not
  // empty. The constant false lets callers write `return fail(...)`.
  bool fail(std::string text) {
    if (err_.empty()) err_ = std::move(text);
    return false;
  }

  bool syntax(error_code e) { return syntax(simdjson::error_message(e)); }
  bool syntax(const char* what) {
    const char* where = nullptr;
    // The comparison works because `text_` views the same padded buffer the parser walks. Without
    // a document, or with a location outside the buffer, the message carries no position.
    if (doc_ && !doc_->current_location().get(where) && where >= text_.data() &&
        where <= text_.data() + text_.size()) {
      size_t line = 1, col = 1;
      for (const char* p = text_.data(); p < where; ++p) {
        if (*p == '\n') ++line, col = 1;
        else ++col;
      }
      return fail("invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what);
    }
    return fail(std::string("invalid JSON: ") + what);
  }

  bool root(ondemand::document& doc, Archive& out) {
    ondemand::json_type type;
    if (auto e = doc.type().get(type)) return syntax(e);
    if (type != ondemand::json_type::object) {
      // A scalar document is no value of On-Demand's; its text is the whole token.
      if (type != ondemand::json_type::array) {
        std::string_view token = trim_end(doc.raw_json_token());
        // Separates a broken token such as `tru`, a syntax error, from a valid scalar such as
        // `null`, which is JSON of the wrong type.
        if (!valid_scalar(token)) return syntax("expected a value");
        return type_error(nullptr, "an object", token);
      }
    }
    ondemand::value v;
    if (auto e = doc.get_value().get(v)) return syntax(e);
    if (!read(v, nullptr, out)) return false;
    const char* rest = nullptr;
    // Success here means that text is left over, since the location is an error once the document
    // is used up. The check has to follow the full read.
    if (!doc.current_location().get(rest)) return syntax("unexpected text after the value");
    return true;
  }

  // Picks the branch at compile time from the type of the target, so a new field type needs a
  // branch here and in the writer. `presence` matters only for optional structures.
  template <class T>
  bool read(ondemand::value& v, const Path* path, T& out, Presence presence = Presence::kRequired) {
    if constexpr (Structure<T>) {
      return object(v, path, out) && after(out, path);
    } else if constexpr (is_optional<T>::value) {
      // A structure written only when present has no null form.
      if (!(Structure<typename T::value_type> && presence == Presence::kOmitted)) {
        bool null = false;
        // A failed null test counts as "not null", so the typed read below gets to report a
        // malformed token.
        if (!v.is_null().get(null) && null) {
          out.reset();
          return true;
        }
      }
      if constexpr (std::is_same_v<typename T::value_type, std::string>) {
        return text(v, path, out.emplace(), "a string or null");
      } else {
        return read(v, path, out.emplace());
      }
    } else if constexpr (is_vector<T>::value) {
      // Needed because a default-constructed owner may already hold elements: the default rule has
      // six levels, and those in the text would otherwise be added after them.
      out.clear();
      ondemand::array list;
      if (auto e = v.get_array().get(list)) return e == simdjson::INCORRECT_TYPE ? not_a(v, path, "a list") : syntax(e);
      size_t i = 0;
      for (auto item : list) {
        ondemand::value element;
        if (auto e = std::move(item).get(element)) return syntax(e);
        Path p{path, {}, i++};
        if (!read(element, &p, out.emplace_back())) return false;
      }
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (v.get_bool().get(out)) return not_a(v, path, "a boolean");
      return true;
    } else if constexpr (std::is_unsigned_v<T>) {
      std::uint64_t n = 0;
      // Negative numbers, fractions, strings and values above the u64 range all fail here; `not_a`
      // then decides between a type error and a syntax error.
      if (v.get_uint64().get(n)) return not_a(v, path, uint_name<T>());
      // For a u8 field 256 exceeds 255 and is refused instead of wrapping to 0. For u64 the
      // condition cannot hold.
      if (n > std::numeric_limits<T>::max()) {
        return fail("invalid value" + at(path) + ": " + std::to_string(n) + " is out of range");
      }
      out = static_cast<T>(n);
      return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
      return text(v, path, out, "a string");
    } else {
      static_assert(std::is_same_v<T, Json>);
      return json(v, path, out);
    }
  }

 private:
  template <Structure T>
  bool object(ondemand::value& v, const Path* path, T& out) {
    // Starting from defaults gives each absent optional key its documented value.
    out = T{};
    ondemand::object members;
    if (auto e = v.get_object().get(members)) {
      return e == simdjson::INCORRECT_TYPE ? not_a(v, path, "an object") : syntax(e);
    }
    // One bit per field, numbered in declared order. Both passes over the field list must count
    // alike, and a structure may have at most 64 fields, since a larger shift is undefined.
    std::uint64_t seen = 0;
    for (auto member : members) {
      ondemand::field field;
      if (auto e = std::move(member).get(field)) return syntax(e);
      std::string_view key;
      if (auto e = field.unescaped_key().get(key)) return syntax(e);
      ondemand::value value = field.value();
      bool known = false, ok = true;
      unsigned index = 0;
      // The walk over the fields cannot stop early, so `known` turns the remaining rounds into
      // mere counting. A repeated key is read again and its later value replaces the earlier one.
      schema::for_each_field<T>([&](const auto& f) {
        if (!known && key == f.key) {
          known = true;
          seen |= 1ull << index;
          Path p{path, f.key};
          // The member check runs right after the read, so a foreign schemaVersion ends the
          // reading before any later key. Keys standing before it in the text have already been
          // read by this format's rules.
          ok = read(value, &p, out.*f.member, f.presence) && after_member(out, f);
        }
        ++index;
      });
      if (!known) {
        Path p{path, key};
        ok = skip(value, p.depth());
      }
      if (!ok) return false;
    }
    // Missing keys are reported in declared order once the object is read.
    unsigned index = 0;
    bool ok = true;
    schema::for_each_field<T>([&](const auto& f) {
      if (ok && f.presence == Presence::kRequired && !(seen & (1ull << index))) {
        ok = fail("missing field `" + std::string(f.key) + "`" + at(path));
      }
      ++index;
    });
    return ok;
  }

  // Checks that hang on a single member or on a whole structure.
  template <class T, class F>
  bool after_member(const T& out, const F& f) {
    // Member pointers of different types cannot be compared, so the type is tested at compile time
    // first. The comparison at run time then singles out schemaVersion among members of the same
    // type.
    if constexpr (std::is_same_v<T, Archive> && std::is_same_v<decltype(f.member), decltype(&Archive::schemaVersion)>) {
      if (f.member == &Archive::schemaVersion && out.schemaVersion != kSchemaVersion) {
        return fail(std::string(checks_.foreign_version));
      }
    }
    return true;
  }
  template <class T>
  bool after(const T& out, const Path* path) {
    if constexpr (std::is_same_v<T, Archive>) {
      if (checks_.content && out.profileId.empty()) return fail(std::string(kInvalidArchiveText));
    }
    if constexpr (std::is_same_v<T, AffinityRule>) {
      if (!checks_.content) return true;
      const auto& levels = out.levels;
      // Compares each pair once, which is quadratic in the number of levels. Equal level numbers
      // or equal totals are refused, but the order of the list is not checked.
      for (size_t a = 0; a < levels.size(); ++a) {
        for (size_t b = a + 1; b < levels.size(); ++b) {
          if (levels[a].level == levels[b].level || levels[a].requiredTotal == levels[b].requiredTotal) {
            return fail("duplicate level or requiredTotal at " + Path{path, "levels"}.str());
          }
        }
      }
    }
    return true;
  }

  bool text(ondemand::value& v, const Path* path, std::string& out, const char* expected) {
    std::string_view s;
    if (auto e = v.get_string().get(s)) return e == simdjson::INCORRECT_TYPE ? not_a(v, path, expected) : syntax(e);
    // The view points into the parser's own buffer, so the characters are copied out.
    out.assign(s);
    return true;
  }

  // A value kept as JSON (pendingUi.data): its text goes to the JSON library.
  bool json(ondemand::value& v, const Path* path, Json& out) {
    std::string_view raw;
    if (!raw_text(v, raw)) return false;
    // The limit is tested before the library builds the value. `pendingUi.data` has depth 2, so it
    // may nest 254 levels and is refused at 255. `path` must not be null here.
    if (json_nesting(raw) + path->depth() > kMaxDepth) return syntax("nesting too deep");
    out = Json::parse(raw, nullptr, false);
    if (out.is_discarded()) return fail("invalid JSON in " + path->str());
    return true;
  }

  bool raw_text(ondemand::value& v, std::string_view& out) {
    auto text = value_text(v);
    if (!text) return syntax("expected a value");
    out = *text;
    return true;
  }

  // A value of the wrong kind: a type error naming what was found, unless the value
  // is not JSON at all.
  bool not_a(ondemand::value& v, const Path* path, const char* expected) {
    // A getter that failed on the type has not consumed the value, so it can still be inspected
    // and its text taken.
    ondemand::json_type type;
    if (auto e = v.type().get(type)) return syntax(e);
    std::string_view found;
    if (type == ondemand::json_type::object || type == ondemand::json_type::array) {
      if (!raw_text(v, found)) return false;
    } else {
      // Reading the scalar first turns a malformed token into a syntax error, so it is not quoted
      // as a found value. Scalars do not recurse, hence depth 0.
      if (!skip(v, 0)) return false;
      found = trim_end(v.raw_json_token());
    }
    return type_error(path, expected, found);
  }

  bool type_error(const Path* path, const char* expected, std::string_view found) {
    std::string key, prefix;
    // Splits the last key from its parents: `recoveryKind` under `current` becomes "for
    // `recoveryKind` at current". The found text is cut to 40 bytes so that a large value cannot
    // flood the message.
    if (path && !path->key.empty()) {
      key = path->key;
      prefix = path->parent ? path->parent->str() : "";
    } else if (path) {
      prefix = path->str();
    }
    std::string text = key.empty() ? "invalid type" : "invalid type for `" + key + "`";
    if (!prefix.empty()) text += " at " + prefix;
    return fail(text + ": expected " + expected + ", found " + std::string(found.substr(0, 40)));
  }

  static bool valid_scalar(std::string_view token) {
    if (token.empty()) return false;
    if (token == "true" || token == "false" || token == "null") return true;
    if (token[0] == '"') return true;  // strings are checked by the parser on reading
    // What is left must be a number. The token is parsed as a document of its own, from a copy,
    // because simdjson reads past the end of its input and needs padding there.
    simdjson::padded_string padded(token);
    ondemand::parser parser;
    ondemand::document doc;
    double d = 0;
    return !parser.iterate(padded).get(doc) && !doc.get_double().get(d);
  }

  // Checks a value nobody reads: On-Demand would skip it unparsed.
  bool skip(ondemand::value& v, int depth) {
    ondemand::json_type type;
    if (auto e = v.type().get(type)) return syntax(e);
    switch (type) {
      case ondemand::json_type::object: {
        // An unknown top-level key starts at depth 1, so 255 nested containers pass and the 256th
        // is refused before the recursion goes deeper.
        if (depth >= kMaxDepth) return syntax("nesting too deep");
        ondemand::object o;
        if (auto e = v.get_object().get(o)) return syntax(e);
        for (auto member : o) {
          ondemand::field field;
          if (auto e = std::move(member).get(field)) return syntax(e);
          std::string_view key;
          // The key itself is not used; unescaping it is what reveals a bad escape.
          if (auto e = field.unescaped_key().get(key)) return syntax(e);
          if (!skip(field.value(), depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::array: {
        if (depth >= kMaxDepth) return syntax("nesting too deep");
        ondemand::array a;
        if (auto e = v.get_array().get(a)) return syntax(e);
        for (auto item : a) {
          ondemand::value element;
          if (auto e = std::move(item).get(element)) return syntax(e);
          if (!skip(element, depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::number: {
        // A number too large for a double would be written back as null.
        double d = 0;
        if (auto e = v.get_double().get(d)) return syntax(e);
        return true;
      }
      case ondemand::json_type::string: {
        std::string_view s;
        if (auto e = v.get_string().get(s)) return syntax(e);
        return true;
      }
      case ondemand::json_type::boolean: {
        bool b = false;
        if (auto e = v.get_bool().get(b)) return syntax(e);
        return true;
      }
      case ondemand::json_type::null: {
        bool null = false;
        if (v.is_null().get(null) || !null) return syntax("expected a value");
        return true;
      }
    }
    return syntax("expected a value");
  }
  bool skip(ondemand::value&& v, int depth) { return skip(v, depth); }

  // Held by reference for a single read. A defaulted `{}` argument lives until the caller's full
  // expression ends, which is long enough.
  const ArchiveChecks& checks_;
  ondemand::document* doc_;
  std::string_view text_;
  std::string err_;
};

}  // namespace

// Counts brackets without validating the text. Those inside strings are ignored, and a backslash
// skips the next character so that an escaped quote does not end the string: `{"a":"[","b":[1]}`
// gives 2.
int json_nesting(std::string_view text) {
  int depth = 0, most = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      most = std::max(most, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return most;
}

// The result is a view into the parsed buffer, valid only as long as that buffer. Containers are
// walked to their closing bracket, which consumes them; a scalar's token is returned without
// checking it.
std::optional<std::string_view> value_text(ondemand::value& v) {
  ondemand::json_type type;
  if (v.type().get(type)) return std::nullopt;
  std::string_view out;
  error_code e = simdjson::SUCCESS;
  if (type == ondemand::json_type::object) {
    ondemand::object o;
    e = v.get_object().get(o);
    if (!e) e = o.raw_json().get(out);
  } else if (type == ondemand::json_type::array) {
    ondemand::array a;
    e = v.get_array().get(a);
    if (!e) e = a.raw_json().get(out);
  } else {
    out = v.raw_json_token();
  }
  if (e) return std::nullopt;
  return trim_end(out);
}

// Reads an archive that sits inside another document. Without a document pointer syntax errors
// have no line or column, paths start at the archive itself, and text after the value is left to
// the caller.
Result<Archive> read_archive(ondemand::value value, const ArchiveChecks& checks) {
  Reader r(checks, nullptr, {});
  Archive a;
  if (!r.read(value, nullptr, a)) return r.error();
  return a;
}

Result<Archive> parse_archive(std::string_view text, const ArchiveChecks& checks) {
  // The padded copy and the parser must both outlive `doc`, which points into them. Making them
  // per call keeps the function free of shared state.
  simdjson::padded_string padded(text);
  ondemand::parser parser;
  ondemand::document doc;
  // Failures at this stage, such as empty text or invalid UTF-8, come before there is a document
  // to ask for a location.
  if (auto e = parser.iterate(padded).get(doc))
    return Err{std::string("invalid JSON: ") + simdjson::error_message(e), ErrorKind::kDamaged};
  Reader r(checks, &doc, std::string_view(padded.data(), padded.size()));
  Archive a;
  if (!r.root(doc, a)) return r.error();
  return a;
}

}  // namespace lumo::companionship

// Writing the archive: the command answers as JSON values and the file text, both
// walking the field lists of archive_schema.h. The file text goes straight from the
// structures to characters (every change rewrites the whole archive, so this is the
// ledger's hot path) and is byte for byte what the JSON library writes for the
// answer shape indented by two (see archive_json_test.cpp).

#include "core/companionship/archive_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/companionship/archive_schema.h"
#include "core/platform/uuid.h"

namespace lumo::companionship {
namespace {

using schema::is_optional;
using schema::is_vector;
using schema::Presence;
using schema::Structure;

// ---------------------------------------------------------------- JSON values

template <class T>
Json value_json(const T& v) {
  if constexpr (Structure<T>) {
    Json j = Json::object();
    schema::for_each_field<T>([&](const auto& f) {
      const auto& member = v.*f.member;
      if constexpr (is_optional<std::remove_cvref_t<decltype(member)>>::value) {
        if (f.presence == Presence::kOmitted && !member) return;
      }
      j[std::string(f.key)] = value_json(member);
    });
    return j;
  } else if constexpr (is_optional<T>::value) {
    return v ? value_json(*v) : Json(nullptr);
  } else if constexpr (is_vector<T>::value) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(value_json(item));
    return out;
  } else {
    return Json(v);
  }
}

// ---------------------------------------------------------------- file text

// Appends into a string grown geometrically; the many short pieces of an indented
// document cost a pointer bump each instead of a full append.
class Out {
 public:
  // Writes into `target`, reusing its capacity (resizing within it reallocates
  // nothing, and memory already touched costs no page faults).
  Out(std::string& target, size_t estimate) : s_(target) { s_.resize(std::max(s_.capacity(), estimate)); }
  char* grow(size_t k) {
    if (n_ + k > s_.size()) s_.resize(std::max(2 * s_.size(), n_ + k + 4096));
    char* p = s_.data() + n_;
    n_ += k;
    return p;
  }
  void put(const char* d, size_t k) { std::memcpy(grow(k), d, k); }
  void put(std::string_view v) { put(v.data(), v.size()); }
  void put(char c) { *grow(1) = c; }
  void finish() { s_.resize(n_); }

 private:
  std::string& s_;
  size_t n_ = 0;
};

class Writer {
 public:
  explicit Writer(Out& out) : out_(out) {}

  template <class T>
  void value(const T& v) {
    if constexpr (Structure<T>) {
      open('{');
      schema::for_each_field<T>([&](const auto& f) {
        const auto& member = v.*f.member;
        if constexpr (is_optional<std::remove_cvref_t<decltype(member)>>::value) {
          if (f.presence == Presence::kOmitted && !member) return;
        }
        key(f.key);
        value(member);
      });
      close('}');
    } else if constexpr (is_optional<T>::value) {
      if (v) value(*v);
      else out_.put("null", 4);
    } else if constexpr (is_vector<T>::value) {
      list(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      v ? out_.put("true", 4) : out_.put("false", 5);
    } else if constexpr (std::is_unsigned_v<T>) {
      char buf[24];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v));
      out_.put(buf, static_cast<size_t>(end - buf));
    } else if constexpr (std::is_same_v<T, std::string>) {
      text(v);
    } else {
      static_assert(std::is_same_v<T, Json>);
      json(v);
    }
  }

 private:
  void open(char c) {
    out_.put(c);
    ++depth_;
    first_ = true;
  }
  void close(char c) {
    --depth_;
    if (!first_) newline();
    out_.put(c);
    first_ = false;
  }
  void item() {
    if (!first_) out_.put(',');
    newline();
    first_ = false;
  }
  void key(std::string_view k) {
    item();
    char* p = out_.grow(k.size() + 4);
    p[0] = '"';
    std::memcpy(p + 1, k.data(), k.size());
    std::memcpy(p + 1 + k.size(), "\": ", 3);
  }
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
  // A value written by the JSON library, indented to the current depth.
  void json(const Json& v) {
    std::string dumped = v.dump(2, ' ', false, Json::error_handler_t::replace);
    for (char c : dumped) {
      if (c == '\n') newline();
      else out_.put(c);
    }
  }
  // `[]` when empty, else one element per line.
  template <class List>
  void list(const List& items) {
    if (items.empty()) {
      out_.put("[]", 2);
      return;
    }
    open('[');
    for (const auto& v : items) {
      item();
      value(v);
    }
    close(']');
  }
  void newline() {
    const size_t n = 1 + 2 * static_cast<size_t>(depth_);
    char* p = out_.grow(n);
    p[0] = '\n';
    std::memset(p + 1, ' ', n - 1);
  }

  Out& out_;
  int depth_ = 0;
  bool first_ = true;
};

}  // namespace

Json to_json(const ActiveInterval& v) { return value_json(v); }
Json to_json(const Session& v) { return value_json(v); }
Json to_json(const Record& v) { return value_json(v); }
Json to_json(const SessionSettlement& v) { return value_json(v); }
Json to_json(const AffinityRule& v) { return value_json(v); }
Json to_json(const Archive& v) { return value_json(v); }

Result<Archive> archive_from_json(const Json& j) { return parse_archive(j.dump()); }

std::string serialize_archive(const Archive& a) {
  std::string out;
  serialize_archive_to(a, out);
  return out;
}

void serialize_archive_to(const Archive& a, std::string& target) {
  Out out(target, 4096 + a.history.size() * 700 + a.settlements.size() * 1000 + a.dailyLedger.size() * 180);
  Writer(out).value(a);
  out.finish();
}

Archive fresh_archive() {
  Archive a;
  a.profileId = new_uuid_v4();
  return a;
}

}  // namespace lumo::companionship

#include <optional>
#include <string>

#include "core/assets/asset_key.h"
#include "core/assets/asset_table.h"

namespace lumo::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass of percent-decoding. An escaped "/" or "\" is refused outright: decoded it
// would split or join segments that the request did not show, which is how encoded
// traversal ("..%2F..%2Fetc") slips past checks made on the raw text.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex_value(s[i + 1]);
    const int lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    if (c == '/' || c == '\\') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> resolve_request_path(std::string_view uri_path, std::span<const AssetEntry> table) {
  uri_path = uri_path.substr(0, uri_path.find_first_of("?#"));
  // Checked before decoding as well: a raw backslash is a separator to some URL
  // parsers and never part of a key.
  if (uri_path.find('\\') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> key = percent_decode(uri_path);
  if (!key || !is_valid_key(*key)) return std::nullopt;
  if (find_asset(table, *key) == nullptr) return std::nullopt;
  return key;
}

std::optional<std::string> resolve_request_path(std::string_view uri_path) {
  return resolve_request_path(uri_path, all_assets());
}

}  // namespace lumo::assets

#pragma once
// The shape of an asset table key. The generator refuses any file whose key breaks
// these rules and the request resolver refuses any decoded path that breaks them, so
// every packed file can be requested and no request can name anything else.

#include <cstddef>
#include <string_view>

namespace lumo::assets {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07u;
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// A key is "/" followed by one or more non-empty segments separated by single "/",
// none of them "." or "..", with no backslash, no control byte and valid UTF-8.
inline bool is_valid_key(std::string_view key) {
  if (key.size() < 2 || key.front() != '/' || key.back() == '/') return false;
  if (!is_valid_utf8(key)) return false;
  std::size_t seg_start = 1;
  for (std::size_t i = 1; i <= key.size(); ++i) {
    if (i < key.size()) {
      const auto c = static_cast<unsigned char>(key[i]);
      if (c < 0x20 || c == 0x7F || c == '\\') return false;
      if (c != '/') continue;
    }
    const std::string_view seg = key.substr(seg_start, i - seg_start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    seg_start = i + 1;
  }
  return true;
}

}  // namespace lumo::assets

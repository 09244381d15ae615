/*
 * Labels each packed file with a content type by looking its extension up in a fixed table, and
 * picks out by that label the formats that get the cheaper brotli quality.
 */
#include "tools/asset_table/mime_types.h"

#include <array>
#include <string>
#include <utility>

namespace lumo::asset_table {
namespace {

// Keys must be lower case, since the lookup lowers only the path's extension. Keep the count
// exact: a larger one leaves empty pairs, which a name ending in a dot would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kByExtension{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"glb", "model/gltf-binary"},
    {"svg", "image/svg+xml"},
    {"woff2", "font/woff2"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain; charset=utf-8"},
}};

}  // namespace

std::string_view mime_for_path(std::string_view path) {
  const auto slash = path.rfind('/');
  // Dropping the folders first keeps their dots out: "/v1.2/readme" has no extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A leading dot is part of the name, not an extension; dotfiles never get here anyway.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [e, mime] : kByExtension) {
    if (e == ext) return mime;
  }
  return "application/octet-stream";
}

bool is_precompressed(std::string_view mime) {
  // Compared whole, so these must stay spelled as in kByExtension.
  return mime == "image/png" || mime == "image/jpeg" || mime == "font/woff2";
}

}  // namespace lumo::asset_table

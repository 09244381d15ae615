#pragma once
// Content types for the files packed into the asset table, chosen by file extension.
// The page scripts are ES modules: WebKit refuses to run a module whose response is
// not a JavaScript type, so every text type names its charset explicitly.

#include <string_view>

namespace lumo::asset_table {

// The MIME type for `path`, by its extension (compared case-insensitively).
// Unknown or missing extensions give "application/octet-stream".
std::string_view mime_for_path(std::string_view path);

// True for formats that carry their own entropy coding (PNG, JPEG, WOFF2), where a
// slow brotli pass gains next to nothing.
bool is_precompressed(std::string_view mime);

}  // namespace lumo::asset_table

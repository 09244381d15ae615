#pragma once
// The compiled-in asset table: every file the pages load (the page build and the
// art under assets/), keyed by absolute path ("/index.html",
// "/characters/lumo01/Lumo_GameRig.glb"), stored brotli-compressed in the program's
// read-only data. Nothing here touches the file system.
//
// Serving a `lumo://app/...` request:
//   auto key = resolve_request_path(path);          // nullopt -> 404
//   const AssetEntry* e = find_asset(*key);          // non-null after a successful resolve
//   auto body = decode_asset(*e);                    // error -> 500; else body + e->mime
//
// All functions are thread-safe and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace lumo::assets {

struct AssetEntry {
  std::string_view path;  // the key: "/" + path below its source folder, raw UTF-8 bytes
  std::string_view mime;  // Content-Type to serve it with, e.g. "text/javascript; charset=utf-8"
  std::span<const std::uint8_t> compressed;  // one complete brotli stream
  std::size_t raw_size;                      // byte size of the decoded file
};

// The whole table, sorted by path bytes, no duplicate paths. Static storage: the
// entries and the memory they view live as long as the process. Empty when nothing
// was packed (or, after a diagnostic on stderr, when the generated index is damaged).
std::span<const AssetEntry> all_assets();

// The entry whose path is exactly `path`, or nullptr. No decoding, no normalisation:
// "/index.html" and "/index.html?x" or "index.html" are different keys.
const AssetEntry* find_asset(std::string_view path);
// The same lookup in any table sorted like all_assets().
const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path);

// Decodes one entry. Fails, with a text naming the path, when the stream is corrupt,
// has bytes after its end, or does not decode to exactly raw_size bytes. Brotli
// carries no checksum: damage that still forms a valid stream of the right size
// decodes to wrong bytes undetected (the table is read-only program data, so only a
// packer fault could cause it, and the generator tests compare every byte).
Result<std::string> decode_asset(const AssetEntry& entry);

// Maps the path of a `lumo://app/<path>?query#fragment` request (as the web view gives
// it, percent-encoded, starting with "/"; query and fragment are ignored) to the key
// of an entry of `table`, or nullopt when there is none. Percent escapes are decoded
// exactly once, so "/characters/lumo02/%E8%A1%A8..." reaches its UTF-8 key. Only
// exact keys are served: nothing is normalised, and a request whose decoded path is
// not a well-formed key ("..", ".", "//", a backslash, an escaped "/" or "\", a
// control byte, invalid UTF-8, a malformed escape) is refused even if a key happens
// to equal some normalised form of it.
std::optional<std::string> resolve_request_path(std::string_view uri_path);
std::optional<std::string> resolve_request_path(std::string_view uri_path,
                                                std::span<const AssetEntry> table);

}  // namespace lumo::assets

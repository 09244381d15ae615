#pragma once
// The raw form of a generated asset table, as gen_asset_table writes it into
// asset_index.cpp: plain constant data (no constructors run at start-up) pointing into
// a blob that asset_blob.S embeds with .incbin. Only the asset module and its tests
// read this; everyone else uses asset_table.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/assets/asset_table.h"
#include "core/util/result.h"

namespace lumo::assets::detail {

struct IndexRecord {
  const char* path;        // raw UTF-8 bytes, not NUL-terminated as far as we rely on
  std::uint32_t path_size;
  std::uint32_t mime;      // index into IndexData::mimes
  std::uint64_t offset;    // of the brotli stream within the blob
  std::uint64_t compressed_size;
  std::uint64_t raw_size;
};

struct IndexData {
  const IndexRecord* records;  // sorted by path bytes, no duplicates; null when empty
  std::size_t record_count;
  const char* const* mimes;
  std::size_t mime_count;
  const unsigned char* blob_begin;  // the .incbin start and end symbols
  const unsigned char* blob_end;
};

// The table compiled into lumo_assets (generated from dist/ and assets/).
extern const IndexData lumo_assets_index;

// Turns raw records into entries. Fails when a record points outside the blob, names a
// missing MIME type, or when the paths are not strictly sorted, so a damaged index
// is reported instead of served.
Result<std::vector<AssetEntry>> entries_from_index(const IndexData& index);

}  // namespace lumo::assets::detail

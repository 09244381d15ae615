/*
 * Turns the generated index into a checked, sorted table of entries and looks paths up in it. The
 * first all_assets call builds the table and keeps it for the life of the process; the
 * one-argument find_asset searches that table. The binary search relies on the strict path order
 * that entries_from_index enforces.
 */
#include "core/assets/asset_table.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "core/assets/asset_index.h"

namespace lumo::assets {

namespace detail {

Result<std::vector<AssetEntry>> entries_from_index(const IndexData& index) {
  if (index.blob_end < index.blob_begin) return Err{"asset blob ends before it starts"};
  const auto blob_size = static_cast<std::uint64_t>(index.blob_end - index.blob_begin);
  std::vector<AssetEntry> entries;
  entries.reserve(index.record_count);
  for (std::size_t i = 0; i < index.record_count; ++i) {
    const IndexRecord& r = index.records[i];
    const std::string_view path(r.path, r.path_size);
    if (r.mime >= index.mime_count) return Err{"asset " + std::string(path) + " names no MIME type"};
    // Subtracting from blob_size avoids the sum of offset and size, which could wrap: an offset of
    // 2^64 - 1 with size 2 would add up to 1 and seem to fit.
    if (r.offset > blob_size || r.compressed_size > blob_size - r.offset) {
      return Err{"asset " + std::string(path) + " lies outside the blob"};
    }
    if (!entries.empty() && !(entries.back().path < path)) {
      return Err{"asset index is not sorted at " + std::string(path)};
    }
    entries.push_back(AssetEntry{
        .path = path,
        .mime = index.mimes[r.mime],
        .compressed = {index.blob_begin + r.offset, static_cast<std::size_t>(r.compressed_size)},
        .raw_size = static_cast<std::size_t>(r.raw_size),
    });
  }
  return entries;
}

}  // namespace detail

std::span<const AssetEntry> all_assets() {
  // Built on first use (thread-safe static initialisation) rather than at start-up,
  // so callers in other translation units never see it half-made.
  static const std::vector<AssetEntry> table = [] {
    auto entries = detail::entries_from_index(detail::lumo_assets_index);
    if (!entries) {
      std::cerr << "[assets] compiled-in table rejected: " << entries.error() << "\n";
      return std::vector<AssetEntry>{};
    }
    return std::move(*entries);
  }();
  return table;
}

const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path) {
  const auto it = std::lower_bound(table.begin(), table.end(), path,
                                   [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  // lower_bound gives the first entry not less than path, which may be a neighbour: "/b" in a
  // table of "/a" and "/c" lands on "/c".
  if (it == table.end() || it->path != path) return nullptr;
  return &*it;
}

const AssetEntry* find_asset(std::string_view path) { return find_asset(all_assets(), path); }

}  // namespace lumo::assets

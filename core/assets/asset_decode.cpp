#include <brotli/decode.h>

#include <memory>

#include "core/assets/asset_table.h"

namespace lumo::assets {

Result<std::string> decode_asset(const AssetEntry& entry) {
  const std::string name(entry.path);
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> dec(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!dec) return Err{"cannot create a brotli decoder for " + name};

  // Decoding into a buffer of exactly raw_size makes an over-long stream stop with
  // NEEDS_MORE_OUTPUT instead of growing the buffer, so a wrong size is caught before
  // any extra memory is spent on it.
  std::string out(entry.raw_size, '\0');
  std::size_t avail_in = entry.compressed.size();
  const uint8_t* next_in = entry.compressed.data();
  std::size_t avail_out = out.size();
  auto* next_out = reinterpret_cast<uint8_t*>(out.data());
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);

  switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      break;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return Err{"asset " + name + " decodes to more than its recorded " + std::to_string(entry.raw_size) +
                 " bytes"};
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return Err{"asset " + name + " is truncated"};
    default:
      return Err{"asset " + name + " is corrupt: " +
                 BrotliDecoderErrorString(BrotliDecoderGetErrorCode(dec.get()))};
  }
  if (avail_in != 0) return Err{"asset " + name + " has bytes after its brotli stream"};
  if (avail_out != 0) {
    return Err{"asset " + name + " decodes to " + std::to_string(entry.raw_size - avail_out) +
               " bytes, not the recorded " + std::to_string(entry.raw_size)};
  }
  return out;
}

}  // namespace lumo::assets

#pragma once
// PNG encoding and decoding of 8-bit RGBA images (libpng). Any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/result.h"

namespace lumo {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, straight alpha, rows top-down
};

// The PNG file bytes of `image` (8-bit RGBA). Fails on an empty or inconsistent image.
Result<std::string> encode_png(const RgbaImage& image);
// Images wider or taller than this are refused before any pixel is decoded: a few
// hundred bytes of PNG can describe an image of hundreds of megabytes.
inline constexpr int kMaxDecodeSide = 4096;

// Decodes any valid PNG of at most `max_side` pixels a side into RGBA; an error for
// anything else. The size is read from the header before memory is set aside.
Result<RgbaImage> decode_png(std::string_view bytes, int max_side = kMaxDecodeSide);

}  // namespace lumo

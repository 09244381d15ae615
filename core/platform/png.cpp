/*
 * Converts between RgbaImage and PNG bytes in memory through libpng's simplified API, whose error
 * text is passed on in the Err. Both directions use four bytes per pixel in rows without padding.
 */
#include "core/platform/png.h"

#include <png.h>

#include <cstring>
#include <string>

namespace lumo {

Result<std::string> encode_png(const RgbaImage& image) {
  // libpng receives a bare pointer and trusts the dimensions, so the buffer must match them
  // exactly: 16 x 16 needs 1024 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
    return Err{"invalid image size"};
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(image.width);
  img.height = png_uint_32(image.height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // First pass measures, second writes.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
    return Err{std::string("png encode failed: ") + img.message};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    return Err{std::string("png encode failed: ") + img.message};
  out.resize(size);
  return out;
}

Result<RgbaImage> decode_png(std::string_view bytes, int max_side) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return Err{std::string("png decode failed: ") + img.message};
  // Only the header has been read here, so an oversized image is refused before its pixel buffer
  // is allocated. This early return must free the read state itself.
  if (img.width > png_uint_32(max_side) || img.height > png_uint_32(max_side)) {
    png_image_free(&img);
    return Err{"png decode failed: image larger than " + std::to_string(max_side) + " pixels a side"};
  }
  // Set before PNG_IMAGE_SIZE, which depends on it; libpng converts other colour types to RGBA. A
  // 3 x 2 image takes 24 bytes.
  img.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = int(img.width);
  out.height = int(img.height);
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return Err{"png decode failed: " + msg};
  }
  return out;
}

}  // namespace lumo

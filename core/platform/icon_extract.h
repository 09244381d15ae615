#pragma once
// Turning a desktop entry's Icon= value into a 48-pixel PNG, and the pixel rules that
// normalise whatever a decoder yields into straight-alpha RGBA.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/png.h"

namespace lumo {

inline constexpr int kIconSize = 48;
// Icon files larger than this, or bitmaps wider or taller than kMaxIconImageSide, are
// not decoded at all (a small compressed file can unpack to gigabytes).
inline constexpr std::size_t kMaxIconFileBytes = 8u << 20;
inline constexpr int kMaxIconImageSide = 4096;

enum class PixelLayout {
  kBgraPremultiplied,  // B, G, R, A with colour multiplied by alpha (cairo ARGB32, GDI)
  kRgbaStraight,       // R, G, B, A, colour independent of alpha
  kRgb,                // R, G, B, no alpha channel
};

// Converts `height` rows of `stride` bytes to straight RGBA. For layouts that may carry
// no real alpha (premultiplied BGRA, RGB): if every alpha is zero, or there is no
// alpha channel, the image is opaque (alpha 255). Otherwise premultiplied colour is
// undone per pixel with alpha a > 0 as min(255, floor(c * 255 / a)); pixels with
// alpha 0 keep their colour. Width and height must each be 1..256, else nullopt.
std::optional<RgbaImage> to_straight_rgba(const std::uint8_t* pixels, int width, int height, int stride,
                                          PixelLayout layout);

// Loads icons through a private icon theme (never the default one, which belongs to
// the GTK main thread). An object is confined to the thread that uses it: create,
// use and destroy it on one thread (the icon service thread).
class IconExtractor {
 public:
  // `theme_name`: the icon theme to search first (hicolor is always the fallback);
  // empty = GTK's built-in default.
  explicit IconExtractor(std::string theme_name = {});
  ~IconExtractor();
  IconExtractor(const IconExtractor&) = delete;
  IconExtractor& operator=(const IconExtractor&) = delete;

  // `icon` is an Icon= value: an absolute image path, or a theme icon name (a trailing
  // .png/.svg/.xpm is dropped). The image is decoded at 48 pixels and encoded as PNG.
  // Image files are opened without blocking and must be regular files within the
  // limits above. nullopt when it cannot be found, read, decoded or encoded. The theme's search path is
  // taken from HOME and the XDG data variables when the first icon is looked up.
  std::optional<std::string> png_for_icon(const std::string& icon);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The icon theme the user chose for the desktop (gtk-icon-theme-name), or empty when
// GTK has no display. GTK main thread only: read it there and hand the name to the
// icon thread's IconExtractor.
std::string desktop_icon_theme_name();

}  // namespace lumo

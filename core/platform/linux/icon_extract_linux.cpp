#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/folders.h"
#include "core/platform/icon_extract.h"
#include "core/platform/regular_file.h"

namespace lumo {

std::optional<RgbaImage> to_straight_rgba(const std::uint8_t* pixels, int width, int height, int stride,
                                          PixelLayout layout) {
  if (width < 1 || width > 256 || height < 1 || height > 256) return std::nullopt;
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t(width) * size_t(height) * 4);
  const int in_px = layout == PixelLayout::kRgb ? 3 : 4;
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + size_t(y) * size_t(stride);
    std::uint8_t* dst = out.rgba.data() + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x, row += in_px, dst += 4) {
      if (layout == PixelLayout::kBgraPremultiplied) {
        dst[0] = row[2], dst[1] = row[1], dst[2] = row[0], dst[3] = row[3];
      } else {
        dst[0] = row[0], dst[1] = row[1], dst[2] = row[2], dst[3] = in_px == 4 ? row[3] : 0;
      }
      any_alpha = any_alpha || dst[3] != 0;
    }
  }
  if (layout == PixelLayout::kRgbaStraight) return out;
  // No alpha channel, or one that is zero everywhere, means "no alpha information":
  // the bitmap is opaque, not invisible.
  if (!any_alpha) {
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return out;
  }
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    unsigned a = out.rgba[i + 3];
    if (a == 0) continue;
    for (size_t c = 0; c < 3; ++c) out.rgba[i + c] = std::uint8_t(std::min(255u, out.rgba[i + c] * 255u / a));
  }
  return out;
}

namespace {

// The folders GTK itself would search, read from the environment now rather than from
// GLib's per-process cache, so a changed XDG_DATA_DIRS is honoured.
std::vector<std::string> icon_search_path() {
  std::vector<std::string> out;
  const char* home = std::getenv("HOME");
  const auto dirs = data_dirs();
  if (auto d = data_home()) out.push_back(*d + "/icons");
  if (home && home[0] == '/') out.push_back(std::string(home) + "/.icons");
  for (const auto& d : dirs) out.push_back(d + "/icons");
  for (const auto& d : dirs) out.push_back(d + "/pixmaps");
  return out;
}

std::optional<std::string> encode_pixbuf(GdkPixbuf* pb) {
  if (!pb) return std::nullopt;
  if (gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pb) != 8)
    return std::nullopt;
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  if (gdk_pixbuf_get_n_channels(pb) != (alpha ? 4 : 3)) return std::nullopt;
  // gdk-pixbuf hands out straight alpha; only the alpha-less rule can apply.
  auto image = to_straight_rgba(gdk_pixbuf_read_pixels(pb), gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb),
                                gdk_pixbuf_get_rowstride(pb), alpha ? PixelLayout::kRgbaStraight : PixelLayout::kRgb);
  if (!image) return std::nullopt;
  auto png = encode_png(*image);
  if (!png) return std::nullopt;
  return std::move(*png);
}

// What size-prepared learns about an image before its pixels are decoded.
struct LoadCheck {
  bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* check = static_cast<LoadCheck*>(data);
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  // A drawing is rendered at the size asked for; only a bitmap costs its full size.
  const bool scalable = format && gdk_pixbuf_format_is_scalable(format);
  if (!scalable && (width > kMaxIconImageSide || height > kMaxIconImageSide)) {
    check->too_large = true;
    // 0 x 0 makes the loaders stop before they set aside the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  if (width <= 0 || height <= 0) return;
  // Fit into kIconSize x kIconSize, keeping the aspect ratio.
  int w = kIconSize, h = kIconSize;
  if (width > height) h = std::max(1, int(std::lround(double(height) * kIconSize / width)));
  else if (height > width) w = std::max(1, int(std::lround(double(width) * kIconSize / height)));
  gdk_pixbuf_loader_set_size(loader, w, h);
}

// Decodes an image file at kIconSize. The file is read through the non-blocking
// regular-file reader and its size and pixel dimensions are checked before decoding.
GdkPixbuf* load_icon_file(const std::string& path) {
  auto bytes = read_regular_file(path, {kMaxIconFileBytes});
  if (!bytes) return nullptr;
  LoadCheck check;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  // Fed in slices so a too-large header stops the work early.
  constexpr size_t kSlice = 64 * 1024;
  const auto* data = reinterpret_cast<const guchar*>(bytes->data());
  bool ok = true;
  for (size_t off = 0; ok && off < bytes->size() && !check.too_large; off += kSlice)
    ok = gdk_pixbuf_loader_write(loader, data + off, std::min(kSlice, bytes->size() - off), nullptr);
  // A failed write has closed the loader already.
  if (ok) ok = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pb = nullptr;
  if (ok && !check.too_large) {
    pb = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pb) g_object_ref(pb);
  }
  g_object_unref(loader);
  return pb;
}

}  // namespace

struct IconExtractor::Impl {
  std::string theme_name;
  GtkIconTheme* theme = nullptr;
  ~Impl() {
    if (theme) g_object_unref(theme);
  }
  GtkIconTheme* get_theme() {
    if (!theme) {
      theme = gtk_icon_theme_new();
      auto dirs = icon_search_path();
      std::vector<const char*> ptrs;
      for (const auto& d : dirs) ptrs.push_back(d.c_str());
      gtk_icon_theme_set_search_path(theme, ptrs.data(), gint(ptrs.size()));
      if (!theme_name.empty()) gtk_icon_theme_set_custom_theme(theme, theme_name.c_str());
    }
    return theme;
  }
};

IconExtractor::IconExtractor(std::string theme_name) : impl_(std::make_unique<Impl>()) {
  impl_->theme_name = std::move(theme_name);
}
IconExtractor::~IconExtractor() = default;

std::string desktop_icon_theme_name() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return {};
  gchar* name = nullptr;
  g_object_get(settings, "gtk-icon-theme-name", &name, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

std::optional<std::string> IconExtractor::png_for_icon(const std::string& icon) {
  if (icon.empty()) return std::nullopt;
  GError* err = nullptr;
  GdkPixbuf* pb = nullptr;
  if (icon[0] == '/') {
    pb = load_icon_file(icon);
  } else {
    std::string name = icon;
    for (const char* ext : {".png", ".svg", ".xpm"}) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) {
        name.resize(name.size() - 4);
        break;
      }
    }
    GtkIconInfo* info =
        gtk_icon_theme_lookup_icon(impl_->get_theme(), name.c_str(), kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE);
    if (info) {
      // Theme files go through the same checked reader; only icons built into GTK
      // (which have no file) are loaded by the theme itself.
      if (const char* file = gtk_icon_info_get_filename(info)) pb = load_icon_file(file);
      else pb = gtk_icon_info_load_icon(info, &err);
      g_object_unref(info);
    }
  }
  if (err) g_error_free(err);
  auto png = encode_pixbuf(pb);
  if (pb) g_object_unref(pb);
  return png;
}

}  // namespace lumo

// The platform pieces behind the icon service: pixel rules, PNG, SHA-256, Base64, the
// icon-theme extractor, and the app_icon command wired through the shell hook.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <png.h>

#include <gtest/gtest.h>

#include "core/app_icons/icon_service.h"
#include "core/app_icons/register.h"
#include "core/app_index/test_support.h"
#include "core/host/fake/fake_host.h"
#include "core/platform/base64.h"
#include "core/platform/icon_extract.h"
#include "core/platform/png.h"
#include "core/platform/sha256.h"

namespace lumo {
namespace {

using namespace std::chrono_literals;
using app_index::test_support::finishes_within;
using app_index::test_support::ScopedEnv;
using app_index::test_support::TempTree;

// A missing image becomes an empty vector, so a comparison fails with a readable difference
// instead of reading an empty optional.
std::vector<std::uint8_t> rgba(const std::optional<RgbaImage>& img) { return img ? img->rgba : std::vector<std::uint8_t>{}; }

TEST(IconPixels, AlphaRules) {
  using L = PixelLayout;
  struct Case {
    const char* what;
    L layout;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
  };
  // Worked values for the first two rows: 64 * 255 / 128 is 127.5 and is cut to 127; 200 * 255 /
  // 100 is 510 and is held at 255, while 20 gives 51 and 10 gives 25. A zero alpha stays zero when
  // another pixel in the image has alpha, but when every alpha is zero the channel is taken as
  // unused and the image becomes opaque.
  const Case cases[] = {
      // Premultiplied BGRA: colours swapped and divided by alpha.
      {"half-transparent red", L::kBgraPremultiplied, {0, 0, 64, 128}, {127, 0, 0, 128}},
      {"clamped to 255", L::kBgraPremultiplied, {10, 20, 200, 100}, {255, 51, 25, 100}},
      {"alpha 0 keeps colour", L::kBgraPremultiplied, {1, 2, 3, 0, 0, 0, 64, 128}, {3, 2, 1, 0, 127, 0, 0, 128}},
      {"all alpha zero is opaque", L::kBgraPremultiplied, {1, 2, 3, 0, 4, 5, 6, 0}, {3, 2, 1, 255, 6, 5, 4, 255}},
      {"no alpha channel is opaque", L::kRgb, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"straight alpha is kept", L::kRgbaStraight, {64, 0, 0, 128, 9, 9, 9, 0}, {64, 0, 0, 128, 9, 9, 9, 0}},
  };
  // Each case is a single row, so the whole input is the stride and the width follows from the
  // four output bytes per pixel.
  for (const auto& c : cases) {
    int px = int(c.out.size() / 4);
    int stride = int(c.in.size());
    EXPECT_EQ(rgba(to_straight_rgba(c.in.data(), px, 1, stride, c.layout)), c.out) << c.what;
  }
  // Rows honour the stride (padding bytes are skipped).
  std::vector<std::uint8_t> padded = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE};
  // One pixel of three bytes plus two of padding makes a stride of 5; reading the rows as packed
  // would pick up 0xEE.
  EXPECT_EQ(rgba(to_straight_rgba(padded.data(), 1, 2, 5, L::kRgb)), (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  // Sizes outside 1..256 yield nothing.
  std::vector<std::uint8_t> big(257 * 4, 255);
  // The buffer holds one row of 257 pixels, so the 1 x 257 case must be refused before any pixel
  // is read, or it would run past the end.
  for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {257, 1}, {1, 257}})
    EXPECT_FALSE(to_straight_rgba(big.data(), w, h, 257 * 4, L::kRgbaStraight)) << w << "x" << h;
  // The upper limit itself is accepted, here with a stride wider than the row.
  EXPECT_TRUE(to_straight_rgba(big.data(), 256, 1, 257 * 4, L::kRgbaStraight));
}

TEST(Codecs, PngRoundTripAndKnownDigests) {
  RgbaImage img{3, 2, {}};
  // 3 x 2 pixels of four bytes make 24. The alpha bytes differ and none is 255, so a codec that
  // dropped alpha or multiplied it into the colours would not give the same bytes back.
  for (int i = 0; i < 24; ++i) img.rgba.push_back(std::uint8_t(i * 10));
  auto png = encode_png(img);
  ASSERT_TRUE(png);
  // A PNG starts with a byte that is not text, so the name is compared from the second byte on.
  EXPECT_EQ(png->substr(1, 3), "PNG");
  auto back = decode_png(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->rgba, img.rgba);
  EXPECT_FALSE(decode_png("not a png"));
  // A file cut in half has a valid start, so the decoder must notice the missing data and not
  // return a partial image.
  EXPECT_FALSE(decode_png(png->substr(0, png->size() / 2)));
  // 2 x 2 pixels need 16 bytes; a buffer of 3 must be refused rather than read past.
  EXPECT_FALSE(encode_png(RgbaImage{2, 2, std::vector<std::uint8_t>(3)}));

  // FIPS 180-2 and RFC 4648 test vectors.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::pair<const char*, const char*> b64[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                     {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                     {"foobar", "Zm9vYmFy"}};
  for (auto [in, out] : b64) EXPECT_EQ(base64_encode(in), out);
  // These bytes split into the 6-bit values 62, 63, 62, 63, the two characters that differ between
  // the standard and the URL alphabet.
  EXPECT_EQ(base64_encode(std::string("\xFB\xFF\xBF", 3)), "+/+/");
}

// A PNG of width x height written row by row, so a huge image costs no memory here:
// grey zeros, deflated at `level` (0 stores them as they are, making a big file).
std::string png_file(int width, int height, int level) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over each finished piece, and the callback appends it to the string passed as its
  // io pointer.
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row buffer serves for the whole image, which is why the height adds nothing to memory
  // beyond the encoded output.
  std::vector<png_byte> row(size_t(width), 0);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string solid_png(int size, std::uint8_t r) {
  RgbaImage img{size, size, {}};
  // The red value works as a tag: tests read it back to tell which file an icon came from.
  for (int i = 0; i < size * size; ++i) img.rgba.insert(img.rgba.end(), {r, 10, 20, 255});
  return *encode_png(img);
}

class ExtractorTest : public ::testing::Test {
 protected:
  // Points the home and data folders into the temporary tree and fills it with icons, each with
  // its own red value, so lookups do not depend on the icons of the machine running the tests.
  void SetUp() override {
    env.set("HOME", tree.path("home"));
    env.set("XDG_DATA_HOME", tree.path("data"));
    // The system folder stays last: image loaders find the MIME database there.
    env.set("XDG_DATA_DIRS", tree.path("sys") + ":/usr/share");
    tree.write("sys/icons/hicolor/index.theme",
               "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
    tree.write("sys/icons/hicolor/48x48/apps/lumo-test.png", solid_png(48, 77));
    tree.write("sys/pixmaps/lumo-pixmap.png", solid_png(32, 99));
    // The same name in a chosen theme and in the hicolor fallback.
    tree.write("sys/icons/LumoTheme/index.theme",
               "[Icon Theme]\nName=LumoTheme\nInherits=hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
    tree.write("sys/icons/LumoTheme/48x48/apps/lumo-themed.png", solid_png(48, 55));
    tree.write("sys/icons/hicolor/48x48/apps/lumo-themed.png", solid_png(48, 66));
    // Twice the size of the icons asked for, so a result of 48 shows that it was scaled.
    tree.write("big/icon.png", solid_png(96, 33));
  }
  TempTree tree;
  ScopedEnv env;
};

TEST_F(ExtractorTest, ResolvesThemeNamesAndFilesAt48) {
  IconExtractor ex;
  struct Case {
    std::string icon;
    int red;  // expected red of the top-left pixel; -1 = no icon
    int size;
  };
  // Covers a theme name, the same name with a file suffix, an absolute path, and the three ways to
  // find nothing: an unknown name, a missing file and an empty string.
  const Case cases[] = {
      {"lumo-test", 77, 48},
      {"lumo-test.png", 77, 48},
      {tree.path("big/icon.png"), 33, 48},
      {"lumo-no-such-icon", -1, 0},
      {tree.path("big/missing.png"), -1, 0},
      {"", -1, 0},
  };
  for (const auto& c : cases) {
    auto png = ex.png_for_icon(c.icon);
    if (c.red < 0) {
      EXPECT_FALSE(png) << c.icon;
      continue;
    }
    ASSERT_TRUE(png) << c.icon;
    auto img = decode_png(*png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, c.size) << c.icon;
    EXPECT_EQ(img->height, c.size) << c.icon;
    // The images are one solid colour, so scaling leaves the red value as it was and one pixel is
    // enough to check.
    EXPECT_EQ(img->rgba[0], c.red) << c.icon;
    EXPECT_EQ(img->rgba[3], 255) << c.icon;
  }
}

TEST_F(ExtractorTest, IconFilesThatBlockOrExplodeAreRefused) {
  // Opening a fifo for reading normally waits for a writer, and none comes here. One is given by
  // its path and the other is found through the theme, so both lookups must avoid waiting.
  const std::string fifo = tree.path("big/fifo.png"), theme_fifo = tree.path("sys/icons/hicolor/48x48/apps/lumo-fifo.png");
  for (const auto& f : {fifo, theme_fifo}) ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
  // A few kilobytes that would unpack to 25 MB of pixels, and a file over the size limit.
  const std::string huge = tree.write("big/huge.png", png_file(5000, 5000, 1));
  // Level 0 stores the 9 million zero bytes as they are, so this one is refused by its file size.
  const std::string heavy = tree.write("big/heavy.png", png_file(3000, 3000, 0));
  ASSERT_LT(std::filesystem::file_size(huge), 1u << 20);
  ASSERT_GT(std::filesystem::file_size(heavy), kMaxIconFileBytes);
  // A drawing is rendered at the size asked for, whatever size it declares.
  const std::string drawing = tree.write(
      "big/drawing.svg",
      "<svg xmlns='http://www.w3.org/2000/svg' width='12000' height='12000'><rect width='12000' height='12000' "
      "fill='#2040ff'/></svg>");
  IconExtractor ex;
  for (const std::string& icon : {fifo, std::string("lumo-fifo"), huge, heavy}) {
    // Starts with a value, so an empty result must have been put there by the call.
    std::optional<std::string> png = std::string("unset");
    EXPECT_TRUE(finishes_within(5s, {fifo, theme_fifo}, [&] { png = ex.png_for_icon(icon); })) << icon;
    EXPECT_FALSE(png) << icon;
  }
  auto svg = ex.png_for_icon(drawing);
  ASSERT_TRUE(svg);
  auto img = decode_png(*svg);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 48);
  // The fill is #2040ff, so blue, the third byte, is full.
  EXPECT_EQ(img->rgba[2], 0xff);
  // Up to the limit a bitmap is still scaled down to an icon.
  auto ok = ex.png_for_icon(tree.write("big/wide.png", png_file(4096, 64, 9)));
  ASSERT_TRUE(ok);
  EXPECT_EQ(decode_png(*ok)->width, 48);
  // Keeping the proportions gives 64 * 48 / 4096 = 0.75, which must end up as one pixel and not as
  // an empty image.
  EXPECT_EQ(decode_png(*ok)->height, 1);
}

TEST_F(ExtractorTest, EntriesThatBlockOrExplodeAnswerNullWithoutHoldingTheService) {
  const std::string icon = tree.path("big/icon.png"), fifo_icon = tree.path("big/fifo.png");
  const std::string good = tree.write("apps/good.desktop", "[Desktop Entry]\nName=Good\nIcon=" + icon + "\n");
  // The entry grew past the limit after the scan listed it.
  const std::string grown =
      tree.write("apps/grown.desktop", "[Desktop Entry]\nName=Grown\nIcon=" + icon + "\n#" + std::string(1 << 20, 'x'));
  const std::string to_fifo = tree.write("apps/to-fifo.desktop", "[Desktop Entry]\nName=F\nIcon=" + fifo_icon + "\n");
  const std::string fifo_entry = tree.path("apps/fifo.desktop");
  for (const auto& f : {fifo_icon, fifo_entry}) ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
  app_icons::IconServiceOptions o;
  o.cache_dir = tree.path("local/app-icons-v1");
  // Captures by value, so the service can call the scan without depending on this function's
  // variables.
  o.scan = [=] {
    std::vector<app_index::AppEntry> list;
    // The usable entry comes last, behind the ones that could block.
    for (const auto& p : {fifo_entry, to_fifo, grown, good}) list.push_back({p, p, p, app_index::kKindApp});
    return list;
  };
  o.prewarm_pause = 0ms;
  app_icons::IconService svc(std::move(o));
  for (const auto& p : {fifo_entry, to_fifo, grown}) {
    std::optional<std::string> got = std::string("unset");
    // The request itself may wait 20 s, longer than the 5 s allowed here, so an empty answer in
    // time means the entry was refused and not that the request ran out of time.
    EXPECT_TRUE(finishes_within(5s, {fifo_icon, fifo_entry}, [&] { got = svc.request(p, 20s); })) << p;
    EXPECT_FALSE(got) << p;
  }
  // The service must still answer a normal entry after the bad ones; a worker stuck on a fifo
  // would leave this without an icon.
  EXPECT_TRUE(svc.request(good, 20s));
}

TEST_F(ExtractorTest, ChosenThemeComesBeforeHicolor) {
  auto red = [](IconExtractor& ex) {
    auto png = ex.png_for_icon("lumo-themed");
    return png ? int(decode_png(*png)->rgba[0]) : -1;
  };
  // The extractor without a theme name falls back to hicolor, so the same icon name gives two
  // different files.
  IconExtractor themed("LumoTheme"), plain;
  EXPECT_EQ(red(themed), 55);
  EXPECT_EQ(red(plain), 66);
  EXPECT_EQ(desktop_icon_theme_name(), "") << "no display in unit tests";
}

TEST_F(ExtractorTest, AppIconCommandThroughTheShellHook) {
  env.set("XDG_CURRENT_DESKTOP", "");
  // Placed under the folder XDG_DATA_HOME names, where the application index looks, so the path
  // counts as an indexed one.
  const std::string entry = tree.write(
      "data/applications/viewer.desktop",
      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\nIcon=" + tree.path("big/icon.png") + "\n");
  Module icons = app_icons_module(tree.path("local"));
  ASSERT_EQ(icons.commands.size(), 1u);
  // A reference into the module's own list; it stays valid because the module is neither moved nor
  // changed below.
  const CommandBody& app_icon = icons.commands[0].body;

  // The command exists as soon as the module is built, but the service starts in the setup step.
  // Until then a page gets null, not an error.
  auto before = app_icon(Json{{"path", entry}});
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->is_null()) << "no service yet";

  ASSERT_TRUE(icons.setup);
  // Calls the hook directly, as the shell does during its own setup.
  ASSERT_TRUE(icons.setup());
  auto got = app_icon(Json{{"path", entry}});
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->is_string());
  struct stat sb;
  ::stat(entry.c_str(), &sb);
  // Works out the cache file by itself from the path, the size and the modification time in
  // nanoseconds: 1.5 s counts as 1500000000. Finding the icon there shows that the command stored
  // it under that key, and an edited entry gets a new key.
  const std::string file = app_icons::cache_file_for(
      tree.path("local/app-icons-v1"),
      app_icons::icon_key(entry, std::uint64_t(sb.st_size),
                          std::uint64_t(sb.st_mtim.tv_sec) * 1000000000 + std::uint64_t(sb.st_mtim.tv_nsec)));
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // The page receives the cached bytes as a data URL, so it never needs to read the file.
  EXPECT_EQ(got->get<std::string>(), app_icons::data_url(ss.str()));
  // The file exists and is a valid picture, but only paths in the application index are served.
  EXPECT_TRUE(app_icon(Json{{"path", tree.path("big/icon.png")}})->is_null()) << "not an indexed path";
}

}  // namespace
}  // namespace lumo

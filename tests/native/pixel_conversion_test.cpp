// The application's layouts under the sanitizers: description checks, the form a plug-in gets,
// and tiles read and written back for every layout and depth, with padded and bottom-up rows,
// against a reference computed pixel by pixel from the documented formulas.
#include "run/portable/PixelConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using run::pixels::ImageView;
using run::pixels::Layout;
using run::pixels::ModeSupport;
using run::pixels::PixelArea;
using run::pixels::PluginForm;

// Filler for row padding. paddingIntact compares against it, so a stray write of 0 or 255 past the
// end of a row shows up.
constexpr uint8_t kGuard = 0xA5;

// An application image in a vector of exactly its bytes (so ASan sees any overrun), with
// padding bytes after each row set to kGuard.
struct TestImage {
  // Storage behind view.pixels. It must not be resized once the constructor has taken its address.
  std::vector<uint8_t> bytes;
  // Empty until addMask is called; view.mask then points into it.
  std::vector<uint8_t> mask;
  ImageView view;

  // Layout and depth have to be set before rowBytes, because bytesPerPixel is computed from them.
  // Five BGRA pixels of 8 bits with a padding of 3 give rows of 23 bytes.
  TestImage(int width, int height, Layout layout, int bits, int padding, bool bottomUp) {
    view.width = width;
    view.height = height;
    view.layout = layout;
    view.bitsPerChannel = bits;
    view.bottomUp = bottomUp;
    view.rowBytes = int64_t{width} * view.bytesPerPixel() + padding;
    bytes.assign(static_cast<size_t>(view.rowBytes * height), kGuard);
    view.pixels = bytes.data();
    // Every sample a different value, spread over the whole range.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < run::pixels::channelCount(layout); ++c) {
          // A linear congruential step with a fixed seed, so every run gets the same image. The
          // unsigned multiplication wraps by design, and the samples are taken from higher bits,
          // as the lowest bits of such a sequence repeat quickly.
          seed = seed * 1103515245u + 12345u;
          setSample(y, x, c, bits == 16 ? (seed >> 8) & 0xFFFF : (seed >> 16) & 0xFF);
        }
  }
  // A copy views its own bytes.
  TestImage(const TestImage& other) : bytes(other.bytes), mask(other.mask), view(other.view) {
    // The copied view still holds the other image's raw pointers. Without this step a snapshot
    // taken before writeArea would follow the writes, and the tests would compare the image with
    // itself.
    view.pixels = bytes.data();
    if (view.mask != nullptr) view.mask = mask.data();
  }
  // Adds a selection with nothing selected; the tests then fill it through maskRowAddress. Call it
  // before copying the image, so that the copy gets a mask of its own.
  void addMask(int padding) {
    view.maskRowBytes = view.width + padding;
    mask.assign(static_cast<size_t>(view.maskRowBytes * view.height), 0);
    view.mask = mask.data();
  }
  // Takes y as an image row and leaves the row order to rowAddress, so callers index top-down and
  // bottom-up images the same way.
  uint8_t* at(int y, int x, int c) const {
    return view.rowAddress(y) + int64_t{x} * view.bytesPerPixel() + c * view.bytesPerSample();
  }
  // Returns the sample in the application's own units: 0 to 255 for 8 bits, 0 to 65535 for 16
  // bits.
  uint16_t sample(int y, int x, int c) const {
    if (view.bitsPerChannel == 8) return *at(y, x, c);
    uint16_t v;
    // Copied rather than read through a uint16_t pointer because odd padding leaves rows
    // unaligned: five 16-bit RGB pixels plus 3 bytes make a row of 33.
    std::memcpy(&v, at(y, x, c), 2);
    return v;
  }
  void setSample(int y, int x, int c, uint32_t v) {
    if (view.bitsPerChannel == 8) {
      *at(y, x, c) = static_cast<uint8_t>(v);
    } else {
      // The value is cut to the sample's width, so callers must pass one that is already in range.
      const auto s = static_cast<uint16_t>(v);
      std::memcpy(at(y, x, c), &s, 2);
    }
  }
  // The padding bytes after each row's pixels.
  bool paddingIntact() const {
    // Everything from this offset up to rowBytes is padding. The mask's padding is not looked at.
    const int64_t used = int64_t{view.width} * view.bytesPerPixel();
    for (int y = 0; y < view.height; ++y)
      for (int64_t i = used; i < view.rowBytes; ++i)
        if (view.rowAddress(y)[i] != kGuard) return false;
    return true;
  }
};

// Red, green, blue and alpha channel indexes of each layout (-1: absent).
struct Channels {
  // Indexes count samples within a pixel, not bytes. Callers test alpha with >= 0 before they use
  // it.
  int red, green, blue, alpha;
};
// Grey layouts name channel 0 for all three colours, so a lookup by colour plane works without a
// special case for grey.
Channels channelsOf(Layout layout) {
  switch (layout) {
    case Layout::rgb: return {0, 1, 2, -1};
    case Layout::bgr: return {2, 1, 0, -1};
    case Layout::rgba: return {0, 1, 2, 3};
    case Layout::bgra: return {2, 1, 0, 3};
    case Layout::grey: return {0, 0, 0, -1};
    case Layout::greyAlpha: return {0, 0, 0, 1};
  }
  return {};
}

// The documented value conversions, written out independently of the library's helpers.
uint16_t appToPlugin(uint32_t v, int appBits, int depth) {
  // Adding 127 before dividing by 255 rounds to nearest: 1 becomes 32895 / 255 = 129, and 255
  // becomes exactly 32768.
  if (appBits == 8) return depth == 8 ? v : (v * 32768 + 127) / 255;
  return depth == 8 ? (v * 255 + 32767) / 65535 : (v * 32768 + 32767) / 65535;
}
// The inverse direction, from the plug-in's units to the application's. Widening 8 bits multiplies
// by 257, so 255 reaches 65535 exactly and 128 becomes 32896.
uint16_t pluginToApp(uint32_t p, int appBits, int depth) {
  // Values past 32768 count as the top of the range. Unclamped, 40000 would convert to about
  // 79998, which the 16-bit return value would cut off.
  if (depth == 16 && p > 32768) p = 32768;
  if (appBits == 8) return depth == 8 ? p : (p * 255 + 16384) / 32768;
  return depth == 8 ? p * 257 : (p * 65535 + 16384) / 32768;
}

// Gets the library's own choice of form for a plug-in that accepts grey and RGB at one depth only.
// Offering both keeps grey images at one colour plane, and leaving out the other depth forces the
// conversion under test.
PluginForm formFor(Layout layout, int depth, bool alpha) {
  ModeSupport support;
  // Mode support is a bit set indexed by image mode number.
  support.modes = 1u << (depth == 16 ? run::pixels::modeGrey16 : run::pixels::modeGrey) |
                  1u << (depth == 16 ? run::pixels::modeRGB48 : run::pixels::modeRGB);
  // Added to the default straight cases. Without this bit the defaults keep alpha away from the
  // plug-in, and the form has colour planes only.
  if (alpha) support.straightCases |= run::pixels::caseBit(run::pixels::filterCaseEditableTransparency);
  ImageView probe;
  probe.layout = layout;
  probe.bitsPerChannel = depth;
  return *run::pixels::choosePluginForm(probe, support);
}

// One combination to run: bits is the application's depth, and where it differs from depth the
// samples are converted both ways.
struct LayoutCase {
  Layout layout;
  int bits;
  int depth;  // the plug-in's
  bool filtersAlpha;
};
// GoogleTest finds this by argument-dependent lookup and prints it when a case fails, instead of a
// dump of the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << "layout " << static_cast<int>(c.layout) << ", " << c.bits << " bits, plug-in depth " << c.depth
       << (c.filtersAlpha ? ", alpha filtered" : "");
}

// The bool beside each layout case selects bottom-up rows.
class LayoutRoundTrip : public testing::TestWithParam<std::tuple<LayoutCase, bool>> {};

// Reads the whole image into a tile, inverts every plane in the plug-in's units (max - value,
// max 255 or 32768) and writes it back: every pixel must be the reference, the padding and
// an alpha the plug-in does not filter untouched.
TEST_P(LayoutRoundTrip, InvertThroughTheTileIsExact) {
  // Width and height differ so that swapped rows and columns cannot pass, and the odd padding puts
  // 16-bit rows at unaligned addresses.
  const auto [c, bottomUp] = GetParam();
  TestImage image(5, 4, c.layout, c.bits, 3, bottomUp);
  // Taken before any write, as both the reading and the writing checks compute their reference
  // from it.
  const TestImage before = image;
  const PluginForm form = formFor(c.layout, c.depth, c.filtersAlpha);
  const int sample = form.bytesPerSample();
  // Tile rows are packed without padding, and the tile has exactly the size needed, so an access
  // past its end is caught by the sanitizer.
  const int64_t tileRow = int64_t{5} * form.bytesPerPixel();
  std::vector<uint8_t> tile(static_cast<size_t>(tileRow * 4));
  // The fields are top, left, bottom, right, first plane and last plane. Bottom and right are
  // exclusive, but the last plane is inclusive, hence the minus one.
  const PixelArea whole{0, 0, 4, 5, 0, form.planes() - 1};
  run::pixels::readArea(image.view, form, whole, tile.data(), tileRow);

  const Channels ch = channelsOf(c.layout);
  // Tile planes run red, green, blue whatever the application's order. A grey form has one colour
  // plane and uses the first entry only.
  const int colourChannel[3] = {ch.red, ch.green, ch.blue};
  const uint32_t max = form.depth == 16 ? 32768 : 255;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int p = 0; p < form.planes(); ++p) {
        // The plane after the colour planes, if the form has one, is alpha.
        const int channel = p < form.colourPlanes ? colourChannel[p] : ch.alpha;
        uint8_t* at = tile.data() + y * tileRow + (x * form.planes() + p) * sample;
        // For 8-bit tiles the copy below fills only one byte, the low one on little-endian
        // machines, so the other must start at 0.
        uint16_t got = 0;
        std::memcpy(&got, at, sample);
        // Stops at the first mismatch, since the write-back checks mean nothing if the tile was
        // read wrongly.
        ASSERT_EQ(got, appToPlugin(before.sample(y, x, channel), c.bits, form.depth))
            << "y " << y << " x " << x << " plane " << p;
        // With a maximum of 255 no value is its own inverse, because the maximum is odd, so a
        // sample that was not written back cannot pass by chance.
        const uint16_t inverted = static_cast<uint16_t>(max - got);
        std::memcpy(at, &inverted, sample);
      }
  // Writes over the whole image without applying a mask, as this image has none.
  run::pixels::writeArea(image.view, form, whole, tile.data(), tileRow, false);

  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      for (int p = 0; p < form.colourPlanes; ++p) {
        // The reference goes through the plug-in's units rather than inverting the application's
        // value directly. At 16 bits narrowed to 8, 4660 becomes 18, is inverted to 237 and
        // returns as 60909, not as 65535 - 4660 = 60875.
        const uint32_t in = appToPlugin(before.sample(y, x, colourChannel[p]), c.bits, form.depth);
        EXPECT_EQ(image.sample(y, x, colourChannel[p]), pluginToApp(max - in, c.bits, form.depth));
      }
      if (ch.alpha >= 0) {
        const uint32_t in = appToPlugin(before.sample(y, x, ch.alpha), c.bits, form.depth);
        // An alpha the plug-in does not get must come back bit for bit, without any conversion; a
        // filtered one follows the same path as the colours.
        const uint32_t want =
            form.alphaPlane ? pluginToApp(max - in, c.bits, form.depth) : before.sample(y, x, ch.alpha);
        EXPECT_EQ(image.sample(y, x, ch.alpha), want);
      }
    }
  EXPECT_TRUE(image.paddingIntact());
}

// Builds names such as bgra16to8_alphaFiltered_bottomUp. GoogleTest needs them unique and made of
// letters, digits and underscores, so each field that tells two cases apart must appear.
std::string caseName(const testing::TestParamInfo<LayoutRoundTrip::ParamType>& info) {
  // Indexed by the numeric value of Layout, so the order must follow the enum.
  const char* names[] = {"rgb", "bgr", "rgba", "bgra", "grey", "greyAlpha"};
  const LayoutCase& c = std::get<0>(info.param);
  return std::string(names[static_cast<int>(c.layout)]) + std::to_string(c.bits) + "to" + std::to_string(c.depth) +
         (c.filtersAlpha ? "_alphaFiltered" : "") + (std::get<1>(info.param) ? "_bottomUp" : "_topDown");
}

// Each layout case runs twice, once top-down and once bottom-up. A new case must differ from the
// others in a field that caseName writes.
INSTANTIATE_TEST_SUITE_P(
    EveryLayoutAndDepth, LayoutRoundTrip,
    testing::Combine(testing::Values(LayoutCase{Layout::rgb, 8, 8, false}, LayoutCase{Layout::bgr, 8, 8, false},
                                     LayoutCase{Layout::rgba, 8, 8, true}, LayoutCase{Layout::rgba, 8, 8, false},
                                     LayoutCase{Layout::bgra, 8, 8, true}, LayoutCase{Layout::bgra, 8, 8, false},
                                     LayoutCase{Layout::grey, 8, 8, false}, LayoutCase{Layout::greyAlpha, 8, 8, true},
                                     LayoutCase{Layout::greyAlpha, 8, 8, false}, LayoutCase{Layout::rgb, 16, 16, false},
                                     LayoutCase{Layout::bgr, 16, 16, false}, LayoutCase{Layout::rgba, 16, 16, true},
                                     LayoutCase{Layout::bgra, 16, 16, false}, LayoutCase{Layout::grey, 16, 16, false},
                                     LayoutCase{Layout::greyAlpha, 16, 16, true},
                                     // the conversions: narrowed and widened depths
                                     LayoutCase{Layout::rgb, 16, 8, false}, LayoutCase{Layout::bgra, 16, 8, true},
                                     LayoutCase{Layout::bgr, 8, 16, false}, LayoutCase{Layout::greyAlpha, 16, 8, true}),
                     testing::Bool()),
    caseName);

TEST(LayoutTiles, APartialAreaAndPlaneRangeComeFromTheirOwnPixels) {
  TestImage image(6, 5, Layout::bgra, 8, 2, true);
  // The form has four planes, including alpha, while the area asks for two in the middle. That
  // shows the plane range is honoured instead of starting at plane 0.
  const PluginForm form = formFor(Layout::bgra, 8, true);
  // Rows 1..3, columns 2..4, green and blue only.
  const PixelArea area{1, 2, 4, 5, 1, 2};
  // Three rows of three pixels with two planes each. The tile holds only the requested planes, so
  // its rows are 6 bytes long.
  std::vector<uint8_t> tile(3 * 3 * 2, 0);
  run::pixels::readArea(image.view, form, area, tile.data(), 6);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      // Tile coordinates start at the area's corner: y 1, x 2 is byte 10 of the tile and the green
      // of image row 2, column 4.
      EXPECT_EQ(tile[y * 6 + x * 2], image.sample(1 + y, 2 + x, 1));
      EXPECT_EQ(tile[y * 6 + x * 2 + 1], image.sample(1 + y, 2 + x, 0));  // blue is byte 0
    }
}

// The same area as all three colour planes of 8-bit BGR, BGRA and RGBA (alpha kept aside), read
// and written back reversed: only the area's pixels change, and alpha and the padding not at all.
TEST(LayoutTiles, APartialAreaOfEightBitColourMovesOnlyItsOwnPixels) {
  for (Layout layout : {Layout::bgr, Layout::bgra, Layout::rgba}) {
    SCOPED_TRACE(static_cast<int>(layout));
    TestImage image(6, 5, layout, 8, 2, true);
    const TestImage before = image;
    const PluginForm form = formFor(layout, 8, false);
    const Channels ch = channelsOf(layout);
    const PixelArea area{1, 2, 4, 5, 0, 2};
    // Three rows of 9 bytes, three pixels of three planes, with no room for the alpha that is kept
    // aside.
    std::vector<uint8_t> tile(3 * 9, 0);
    run::pixels::readArea(image.view, form, area, tile.data(), 9);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        // The tile is in RGB order for all three layouts, so BGR and BGRA must have red and blue
        // swapped on the way in.
        ASSERT_EQ(tile[y * 9 + x * 3], image.sample(1 + y, 2 + x, ch.red));
        ASSERT_EQ(tile[y * 9 + x * 3 + 1], image.sample(1 + y, 2 + x, ch.green));
        ASSERT_EQ(tile[y * 9 + x * 3 + 2], image.sample(1 + y, 2 + x, ch.blue));
      }
    // Every byte changes, as 255 - v never equals v; a pixel inside the area that was not written
    // back would be noticed.
    for (uint8_t& v : tile) v = static_cast<uint8_t>(255 - v);
    run::pixels::writeArea(image.view, form, area, tile.data(), 9, false);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        // Mirrors the area's half-open bounds, rows 1 to 3 and columns 2 to 4. Everything else
        // must still equal the snapshot.
        const bool inside = y >= 1 && y < 4 && x >= 2 && x < 5;
        for (int channel : {ch.red, ch.green, ch.blue})
          EXPECT_EQ(image.sample(y, x, channel),
                    inside ? 255 - before.sample(y, x, channel) : before.sample(y, x, channel));
        if (ch.alpha >= 0) EXPECT_EQ(image.sample(y, x, ch.alpha), before.sample(y, x, ch.alpha));
      }
    EXPECT_TRUE(image.paddingIntact());
  }
}

TEST(LayoutTiles, GreyWidenedToRgbComesBackAsItsLuma) {
  TestImage image(3, 2, Layout::grey, 8, 1, false);
  // Offers 8-bit RGB but no grey mode, which forces the grey image to be widened to three planes.
  ModeSupport rgbOnly{run::pixels::classicModes};
  const PluginForm form = *run::pixels::choosePluginForm(image.view, rgbOnly);
  // The output below is laid out with three bytes per pixel, so it fits only this form.
  ASSERT_EQ(form.colourPlanes, 3);
  std::vector<uint8_t> out(3 * 2 * 3);
  for (int i = 0; i < 6; ++i) {  // R, G, B chosen per pixel
    out[i * 3] = static_cast<uint8_t>(40 * i);
    out[i * 3 + 1] = 200;
    out[i * 3 + 2] = static_cast<uint8_t>(255 - 10 * i);
  }
  run::pixels::writeArea(image.view, form, PixelArea{0, 0, 2, 3, 0, 2}, out.data(), 9, false);
  for (int i = 0; i < 6; ++i) {
    // The weights add up to 1000, so equal R, G and B return the same grey, and adding 500 rounds
    // to nearest. For i = 1 the colour 40, 200, 245 gives 157790 / 1000 = 157.
    const uint32_t want = (299 * (40 * i) + 587 * 200 + 114 * (255 - 10 * i) + 500) / 1000;
    EXPECT_EQ(image.sample(i / 3, i % 3, 0), want);
  }
  EXPECT_TRUE(image.paddingIntact());
}

// The mask: 0 keeps the old value, 255 takes the new, values between blend by the documented
// rounding; alpha that the plug-in does not filter stays whatever the mask says.
TEST(LayoutMask, OnlySelectedPixelsChangeAndPartialValuesBlend) {
  for (int bits : {8, 16}) {
    TestImage image(4, 3, Layout::rgba, bits, 4, true);
    image.addMask(3);
    const uint8_t maskValues[] = {0, 255, 1, 128, 254, 64, 0, 255, 200, 100, 50, 0};
    // The view hands out const mask rows, but the bytes belong to the image's own non-const
    // vector, so writing to them is allowed. Going through maskRowAddress puts each value in the
    // row the view reads it from.
    for (int i = 0; i < 12; ++i) const_cast<uint8_t*>(image.view.maskRowAddress(i / 4))[i % 4] = maskValues[i];
    const TestImage before = image;
    const PluginForm form = formFor(Layout::rgba, bits, false);
    const int sample = form.bytesPerSample();
    const int planes = form.planes();
    std::vector<uint8_t> out(static_cast<size_t>(4 * 3 * planes * sample));
    // Steps by whole samples. For 8 bits only the first byte of v is copied, which holds 10 on
    // little-endian machines.
    for (size_t i = 0; i < out.size(); i += sample) {  // every plane of the output: a constant
      const uint16_t v = bits == 16 ? 30000 : 10;
      std::memcpy(out.data() + i, &v, sample);
    }
    run::pixels::writeArea(image.view, form, PixelArea{0, 0, 3, 4, 0, planes - 1}, out.data(), 4 * planes * sample,
                           true);
    // Blending happens in the application's units, so the plug-in's value is converted first:
    // 30000 becomes 59999.
    const uint32_t newValue = bits == 16 ? pluginToApp(30000, 16, 16) : 10;
    for (int i = 0; i < 12; ++i) {
      const int y = i / 4, x = i % 4;
      const uint32_t m = maskValues[i];
      for (int c = 0; c < 3; ++c) {
        const uint32_t old = before.sample(y, x, c);
        // A mask of 0 gives back the old value and 255 gives the new one exactly. In between, new
        // 10 over old 200 at mask 128 is (1280 + 25400 + 127) / 255 = 105.
        EXPECT_EQ(image.sample(y, x, c), (newValue * m + old * (255 - m) + 127) / 255)
            << bits << "-bit pixel " << i << " channel " << c;
      }
      EXPECT_EQ(image.sample(y, x, 3), before.sample(y, x, 3));
    }
    EXPECT_TRUE(image.paddingIntact());
  }
}

TEST(LayoutMask, TheMaskTileHoldsTheMaskAtThePluginsDepth) {
  TestImage image(3, 2, Layout::rgb, 16, 0, true);
  image.addMask(1);
  const uint8_t values[] = {0, 255, 128, 1, 2, 3};
  for (int i = 0; i < 6; ++i) const_cast<uint8_t*>(image.view.maskRowAddress(i / 3))[i % 3] = values[i];
  // Typed as uint16_t so that the samples are aligned and can be compared directly; the row length
  // passed below is still in bytes, 3 columns of 2.
  std::vector<uint16_t> tile(6);
  run::pixels::readMaskArea(image.view, formFor(Layout::rgb, 16, false), PixelArea{0, 0, 2, 3, 0, 0},
                            reinterpret_cast<uint8_t*>(tile.data()), 6);
  // The 0 to 255 mask is scaled to the plug-in's 0 to 32768: 128 becomes 16448 and 255 becomes
  // 32768.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tile[i], (values[i] * 32768u + 127) / 255);
  std::vector<uint8_t> tile8(6);
  // The tile's depth follows the form, not the image: with an 8-bit form, this 16-bit image's mask
  // is handed over unchanged.
  run::pixels::readMaskArea(image.view, formFor(Layout::rgb, 8, false), PixelArea{0, 0, 2, 3, 0, 0}, tile8.data(), 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tile8[i], values[i]);
}

TEST(LayoutValues, SixteenBitRangeEndsAndEightBitRoundTrip) {
  EXPECT_EQ(run::pixels::toPlugin16(0), 0);
  EXPECT_EQ(run::pixels::toPlugin16(65535), 32768);
  EXPECT_EQ(run::pixels::fromPlugin16(32768), 65535);
  EXPECT_EQ(run::pixels::fromPlugin16(65535), 65535);  // past the range counts as its top
  EXPECT_EQ(run::pixels::toPlugin8(65535), 255);
  EXPECT_EQ(run::pixels::narrowFromPlugin16(32768), 255);
  // Both 8-bit trips must be lossless: through the plug-in's 16-bit range, and through the
  // application's, where v * 257 spreads 0 to 255 over 0 to 65535.
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(run::pixels::narrowFromPlugin16(run::pixels::widenToPlugin16(static_cast<uint8_t>(v))), v);
    EXPECT_EQ(run::pixels::toPlugin8(static_cast<uint16_t>(v * 257)), v);
  }
  // All 32769 plug-in values survive the trip through the application's finer 16-bit range. The
  // opposite trip cannot be exact, as it has more values than fit.
  for (uint32_t p = 0; p <= 32768; ++p)
    ASSERT_EQ(run::pixels::toPlugin16(run::pixels::fromPlugin16(static_cast<uint16_t>(p))), p);
}

TEST(LayoutForm, ThePluginGetsWhatItsModesAllow) {
  // The last four fields describe the expected form. In refused rows they are zero and are not
  // compared.
  struct Case {
    Layout layout;
    int bits;
    uint32_t modes;
    bool transparency;
    bool accepted;
    int colourPlanes, depth, imageMode;
    bool alpha;
  };
  const uint32_t all = 0x5FFFu << 0;  // every mode bit, whatever the rest
  // Grey may be widened to RGB, but colour is not reduced to grey. Depth follows the modes
  // offered: 16-bit RGB is narrowed if only 8-bit modes exist, and 8-bit RGB is widened if only
  // mode 11 does.
  const Case cases[] = {
      {Layout::rgb, 8, run::pixels::classicModes, false, true, 3, 8, 3, false},
      {Layout::bgra, 8, run::pixels::classicModes, true, true, 3, 8, 3, true},
      {Layout::bgra, 8, run::pixels::classicModes, false, true, 3, 8, 3, false},
      {Layout::rgb, 16, run::pixels::classicModes, false, true, 3, 8, 3, false},  // narrowed
      {Layout::rgb, 16, all, false, true, 3, 16, 11, false},
      {Layout::grey, 16, all, false, true, 1, 16, 10, false},
      {Layout::grey, 8, run::pixels::classicModes, false, true, 3, 8, 3, false},  // widened to RGB
      {Layout::greyAlpha, 16, 1u << 10, true, true, 1, 16, 10, true},
      {Layout::rgb, 8, 1u << 11, false, true, 3, 16, 11, false},  // widened to 16
      {Layout::rgb, 8, 1u << 1, false, false, 0, 0, 0, false},    // grey only: refused
      {Layout::rgb, 8, 0, false, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Size and pixels stay unset, as only the layout, the depth and the plug-in's support matter
    // for these choices.
    ImageView view;
    view.layout = c.layout;
    view.bitsPerChannel = c.bits;
    ModeSupport support{c.modes};
    if (c.transparency) support.straightCases |= run::pixels::caseBit(run::pixels::filterCaseEditableTransparency);
    const auto form = run::pixels::choosePluginForm(view, support);
    ASSERT_EQ(form.has_value(), c.accepted) << static_cast<int>(c.layout) << " " << c.bits;
    if (!form) continue;
    EXPECT_EQ(form->colourPlanes, c.colourPlanes);
    EXPECT_EQ(form->depth, c.depth);
    EXPECT_EQ(form->imageMode, c.imageMode);
    EXPECT_EQ(form->alphaPlane, c.alpha);
  }
}

// Each filter case reads its own 'fici' entry: the transparency plane is given only where the
// editable case of this image (without or with a selection) is straight data, a case whose
// entry says it cannot be filtered refuses the run, and only that case's entry counts.
TEST(LayoutForm, EachFilterCaseReadsItsOwnEntry) {
  constexpr uint8_t everyCase = 0x7F;
  auto bit = [](int16_t c) { return run::pixels::caseBit(c); };
  // A case can be straight, refused, or neither, which stands for data blended with a matte. Only
  // the refused bit of the case finally chosen ends the run.
  struct Case {
    const char* what;
    uint8_t straight, refused;
    bool alpha, selection;
    // Real cases start at 1, which leaves 0 free to mean that no form is returned.
    int16_t filterCase;  // 0: refused
    bool alphaPlane;
  };
  // Flat images use case 1, or 2 with a selection. Images with alpha try 4, or 5 with a selection,
  // and fall back to 6 or 7 when that case is not straight. For example, with case 5 by matte and
  // 7 refused, a selection leads to refusal, while without one case 4 still applies.
  const Case cases[] = {
      {"no fici, flat", run::pixels::defaultStraightCases, 0, false, false, 1, false},
      {"no fici, flat, selection", run::pixels::defaultStraightCases, 0, false, true, 2, false},
      {"no fici, alpha: protected", run::pixels::defaultStraightCases, 0, true, false, 6, false},
      {"no fici, alpha, selection: protected", run::pixels::defaultStraightCases, 0, true, true, 7, false},
      {"all straight, alpha", everyCase, 0, true, false, 4, true},
      {"all straight, alpha, selection", everyCase, 0, true, true, 5, true},
      // Case 4 straight, case 5 by matte: the selection decides.
      {"only 4 straight, alpha", static_cast<uint8_t>(everyCase & ~bit(5)), 0, true, false, 4, true},
      {"only 4 straight, alpha, selection", static_cast<uint8_t>(everyCase & ~bit(5)), 0, true, true, 7, false},
      {"only 5 straight, alpha", static_cast<uint8_t>(everyCase & ~bit(4)), 0, true, false, 6, false},
      {"only 5 straight, alpha, selection", static_cast<uint8_t>(everyCase & ~bit(4)), 0, true, true, 5, true},
      // Editable transparency refused: protected is the other way in.
      {"4 refused, 6 straight", static_cast<uint8_t>(everyCase & ~bit(4)), bit(4), true, false, 6, false},
      {"4 by matte, 6 refused", static_cast<uint8_t>(everyCase & ~(bit(4) | bit(6))), bit(6), true, false, 0, false},
      {"6 refused, but 4 straight", static_cast<uint8_t>(everyCase & ~bit(6)), bit(6), true, false, 4, true},
      {"7 refused, alpha, selection", static_cast<uint8_t>(everyCase & ~(bit(5) | bit(7))), bit(7), true, true, 0,
       false},
      {"7 refused, alpha without selection", static_cast<uint8_t>(everyCase & ~(bit(5) | bit(7))), bit(7), true, false,
       4, true},
      {"1 refused, flat", static_cast<uint8_t>(everyCase & ~bit(1)), bit(1), false, false, 0, false},
      {"1 refused, flat with selection", static_cast<uint8_t>(everyCase & ~bit(1)), bit(1), false, true, 2, false},
      {"2 refused, flat with selection", static_cast<uint8_t>(everyCase & ~bit(2)), bit(2), false, true, 0, false},
      {"2 refused, flat", static_cast<uint8_t>(everyCase & ~bit(2)), bit(2), false, false, 1, false},
  };
  uint8_t maskByte = 0;
  for (const Case& c : cases) {
    ImageView view;
    view.width = view.height = 1;
    view.layout = c.alpha ? Layout::rgba : Layout::rgb;
    view.bitsPerChannel = 8;
    // A non-null mask is what counts as a selection; its single byte is 0 and its value plays no
    // part in choosing the case.
    if (c.selection) {
      view.mask = &maskByte;
      view.maskRowBytes = 1;
    }
    ModeSupport support{run::pixels::classicModes, c.straight, c.refused};
    const auto form = run::pixels::choosePluginForm(view, support);
    ASSERT_EQ(form.has_value(), c.filterCase != 0) << c.what;
    if (!form) continue;
    EXPECT_EQ(run::pixels::filterCaseOf(view, *form), c.filterCase) << c.what;
    EXPECT_EQ(form->alphaPlane, c.alphaPlane) << c.what;
    EXPECT_EQ(form->planes(), c.alphaPlane ? 4 : 3) << c.what;
  }
}

TEST(LayoutCheck, DescriptionsThatCannotBeRunAreRefused) {
  uint8_t pixel[16] = {};
  uint8_t maskByte[4] = {};
  // A fresh valid view for each case: two BGRA pixels of 4 bytes make rows of exactly 8, so taking
  // one byte away is enough to be refused.
  auto base = [&] {
    ImageView v;
    v.width = 2;
    v.height = 2;
    v.rowBytes = 8;
    v.layout = Layout::bgra;
    v.pixels = pixel;
    return v;
  };
  // The unchanged view has to pass, or the refusals below could come from something other than the
  // one change. The second argument is the largest width and height accepted.
  EXPECT_EQ(run::pixels::checkView(base(), 32767), run::pixels::ViewProblem::none);
  struct Case {
    // The lambdas capture nothing, so they convert to plain function pointers; the mask buffer
    // therefore comes in as a parameter.
    void (*change)(ImageView&, uint8_t*);
    run::pixels::ViewProblem problem;
  };
  const Case cases[] = {
      {[](ImageView& v, uint8_t*) { v.pixels = nullptr; }, run::pixels::ViewProblem::noPixels},
      {[](ImageView& v, uint8_t*) { v.width = 0; }, run::pixels::ViewProblem::badSize},
      {[](ImageView& v, uint8_t*) { v.height = 32768; }, run::pixels::ViewProblem::badSize},
      {[](ImageView& v, uint8_t*) { v.layout = static_cast<Layout>(6); }, run::pixels::ViewProblem::badLayout},
      {[](ImageView& v, uint8_t*) { v.layout = static_cast<Layout>(-1); }, run::pixels::ViewProblem::badLayout},
      {[](ImageView& v, uint8_t*) { v.bitsPerChannel = 32; }, run::pixels::ViewProblem::badDepth},
      {[](ImageView& v, uint8_t*) { v.rowBytes = 7; }, run::pixels::ViewProblem::rowsTooShort},
      {[](ImageView& v, uint8_t*) { v.rowBytes = -8; }, run::pixels::ViewProblem::rowsTooShort},
      {[](ImageView& v, uint8_t*) { v.bitsPerChannel = 16; }, run::pixels::ViewProblem::rowsTooShort},
      {[](ImageView& v, uint8_t* m) {
         v.mask = m;
         v.maskRowBytes = 1;
       },
       run::pixels::ViewProblem::maskRowsTooShort},
      {[](ImageView& v, uint8_t*) {
         // The height stays below the limit of 32767, so the size check passes. Only the product
         // of rows and row bytes exceeds 64 bits, which must be detected rather than overflow.
         v.height = 30000;
         v.rowBytes = INT64_MAX / 4;
       },
       run::pixels::ViewProblem::tooLarge},
  };
  for (const Case& c : cases) {
    ImageView v = base();
    c.change(v, maskByte);
    EXPECT_EQ(run::pixels::checkView(v, 32767), c.problem);
  }
  ImageView withMask = base();
  withMask.mask = maskByte;
  // Exactly the width, the shortest mask row that is accepted.
  withMask.maskRowBytes = 2;
  EXPECT_EQ(run::pixels::checkView(withMask, 32767), run::pixels::ViewProblem::none);
}

}  // namespace

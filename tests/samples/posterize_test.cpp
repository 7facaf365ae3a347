// The Posterize sample: what its property list declares reaches the catalog, and images of each
// layout it declares come back posterized, every colour sample and (with 'fici') the alpha too;
// the classic Invert sample beside it keeps alpha and gets 16-bit images narrowed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

// The application's 16-bit samples and the interface's: 0..65535 and 0..32768.
uint32_t toPlugin(uint32_t v) { return (v * 32768u + 32767u) / 65535u; }
uint32_t fromPlugin(uint32_t p) { return (p * 65535u + 16384u) / 32768u; }

// Posterize's four levels over 0..top.
uint32_t posterize(uint32_t v, uint32_t top) {
  const uint32_t level = (v * 3 + top / 2) / top;
  return (level * top + 1) / 3;
}

struct LayoutCase {
  const char* what;
  int layout;
  int bits;
  int channels;
  bool alphaFiltered;  // the layout's alpha reaches Posterize as the transparency plane
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.what; }

class PosterizeSample : public testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    host->unloadFilters();
    FilterLoadCounts counts = {};
    ASSERT_TRUE(host->loadFiltersCounted((testsupport::samplePluginFolder() + "\\posterize").c_str(), &counts))
        << host->lastError();
    ASSERT_EQ(counts.filters, 1);
    ASSERT_STREQ(host->filterNameAt(0), "Posterize");
  }
  void TearDown() override { host->unloadFilters(); }

  testsupport::HostPtr host = testsupport::newHost();
};

TEST_F(PosterizeSample, DeclaresSixteenBitRgbAndTransparency) {
  EXPECT_EQ(host->filterModesAt(0), FILTERHOST_MODE_RGB | FILTERHOST_MODE_RGB48 | filterModeTransparency);
  EXPECT_STREQ(host->filterCategoryAt(0), "Sample Filters");
}

TEST_P(PosterizeSample, PosterizesEverySampleOfTheLayout) {
  const LayoutCase& c = GetParam();
  constexpr int width = 37, height = 23;
  const int sampleBytes = c.bits / 8;
  const int rowBytes = width * c.channels * sampleBytes + 6;  // padding that stays untouched
  std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 131 + i / 7);
  const std::vector<uint8_t> before = pixels;
  ImageDescription image = {};
  image.width = width;
  image.height = height;
  image.rowBytes = rowBytes;
  image.layout = c.layout;
  image.bitsPerChannel = c.bits;
  image.pixels = pixels.data();
  ASSERT_TRUE(host->selectFilter(0));
  ASSERT_TRUE(host->reapplyImage(&image, nullptr)) << host->lastError();

  const bool hasAlpha = c.channels == 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * c.channels; ++x) {
      const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * sampleBytes;
      const bool alpha = hasAlpha && x % 4 == 3;
      uint32_t old = before[at], now = pixels[at];
      if (c.bits == 16) {
        uint16_t o, n;
        std::memcpy(&o, &before[at], 2);
        std::memcpy(&n, &pixels[at], 2);
        old = o;
        now = n;
      }
      const uint32_t expected = alpha && !c.alphaFiltered ? old
                                : c.bits == 8             ? posterize(old, 255)
                                                          : fromPlugin(posterize(toPlugin(old), 32768));
      ASSERT_EQ(now, expected) << "row " << y << ", sample " << x << (alpha ? " (alpha)" : "");
    }
    for (int pad = width * c.channels * sampleBytes; pad < rowBytes; ++pad)
      ASSERT_EQ(pixels[static_cast<size_t>(y) * rowBytes + pad], before[static_cast<size_t>(y) * rowBytes + pad]);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PosterizeSample,
                         testing::Values(LayoutCase{"rgb8", imageLayoutRGB, 8, 3, false},
                                         LayoutCase{"bgr8", imageLayoutBGR, 8, 3, false},
                                         LayoutCase{"rgba8", imageLayoutRGBA, 8, 4, true},
                                         LayoutCase{"bgra8", imageLayoutBGRA, 8, 4, true},
                                         LayoutCase{"rgb16", imageLayoutRGB, 16, 3, false},
                                         LayoutCase{"rgba16", imageLayoutRGBA, 16, 4, true},
                                         LayoutCase{"bgra16", imageLayoutBGRA, 16, 4, true}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.what); });

// Invert declares neither property: the host keeps an RGBA image's alpha aside and narrows
// 16 bits to 8 for it; the contrast shows what Posterize's properties change.
TEST(ClassicSample, InvertKeepsAlphaAndTakesEightBits) {
  auto host = testsupport::newHost();
  host->unloadFilters();
  ASSERT_TRUE(host->loadFiltersCounted(testsupport::samplePluginFolder().c_str(), nullptr));
  int invert = -1;
  for (int i = 0; i < host->filterCount(); ++i)
    if (std::strcmp(host->filterNameAt(i), "Invert") == 0) invert = i;
  ASSERT_GE(invert, 0);
  EXPECT_EQ(host->filterModesAt(invert), FILTERHOST_MODE_RGB);
  uint16_t pixels[4] = {0, 1000, 65535, 12345};
  ImageDescription image = {};
  image.width = 1;
  image.height = 1;
  image.rowBytes = sizeof pixels;
  image.layout = imageLayoutRGBA;
  image.bitsPerChannel = 16;
  image.pixels = reinterpret_cast<unsigned char*>(pixels);
  ASSERT_TRUE(host->selectFilter(invert));
  ASSERT_TRUE(host->reapplyImage(&image, nullptr)) << host->lastError();
  // Narrowed to 8 bits ((v x 255 + 32767) / 65535), inverted, widened back (x 257).
  EXPECT_EQ(pixels[0], 255 * 257);
  EXPECT_EQ(pixels[1], (255 - (1000 * 255 + 32767) / 65535) * 257);
  EXPECT_EQ(pixels[2], 0);
  EXPECT_EQ(pixels[3], 12345) << "alpha is kept aside";
  host->unloadFilters();
}

}  // namespace

// Whole runs through the DLL on images as applications hold them. The fixture inverts every
// plane in the plug-in's units; the expected pixels follow the documented conversions, written
// out here on their own. Images sit between guard pages with padded rows, so a stray access
// ends the process and a touched padding byte fails the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "GuardedImage.h"
#include "LayoutObservations.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

// Drives a plug-in host through its C interface and compares the results, sample by sample, with
// arithmetic worked out here. A test builds a guarded image, records its samples or raw bytes, and
// runs a filter by name through the fixture. The run edits the image in place, so whatever the
// test compares against has to be read first. Afterwards the test reads the image again and, in
// most cases, asks the loaded plug-in module for the record it kept of the call. The conversion
// helpers turn an old sample into the expected one, including the rounding lost on the way through
// the plug-in's range.
const char* const kInvert = "Layout Invert";         // every mode, filters transparency
const char* const kInvert8 = "Layout Invert 8-bit";  // no modes declared: 8-bit RGB
const char* const kOpaque = "Layout Invert Opaque";  // every mode, transparency by matte only
const char* const kGrey = "Layout Invert Grey";      // grey at 8 and 16 bits only

// Maps a filter's display name to the file that holds it. A name that matches none of the three
// comparisons falls through to the plain invert module, which is how kInvert is resolved, so a new
// filter needs its own line here or seen() would read the wrong module.
std::string moduleOf(const char* filter) {
  const std::string folder = testsupport::fixtureFolder("layouts");
  if (std::string(filter) == kInvert8) return folder + "\\layout_invert_8bit.8bf";
  if (std::string(filter) == kOpaque) return folder + "\\layout_invert_opaque.8bf";
  if (std::string(filter) == kGrey) return folder + "\\layout_invert_grey.8bf";
  return folder + "\\layout_invert.8bf";
}

class LayoutRuns : public testing::Test {
 protected:
  void SetUp() override {
    // The fixture object is built anew for each test, so no test inherits a selection or a last
    // error from another. The load result is not checked here; a filter that failed to load shows
    // up later as the failure in run().
    host = filterhost_create();
    filterhost_load_filters(host, testsupport::fixtureFolder("layouts").c_str());
  }
  void TearDown() override {
    // The filters are unloaded while the host still exists, because the unload call takes the host
    // as its argument.
    filterhost_unload_filters(host);
    filterhost_destroy(host);
  }
  // Finds the filter by name, so tests do not depend on the order in which the folder is listed,
  // then selects it and applies it to the caller's pixels. The result is true only when the host
  // reports success.
  bool run(const char* filter, const filterhost_image_description& image) {
    for (int i = 0; i < filterhost_filter_count(host); ++i)
      if (std::string(filterhost_filter_name_at(host, i)) == filter) {
        filterhost_select_filter(host, i);
        return filterhost_reapply_image(host, &image, nullptr) != 0;
      }
    // This failure is recorded separately from the return value, so a test that expects a refusal
    // still fails when the filter is simply missing.
    ADD_FAILURE() << "no filter " << filter;
    return false;
  }
  // Reads the record that the plug-in module exports. GetModuleHandleA only finds a module that is
  // already loaded and does not load one, so this has to follow a run and come before TearDown.
  // The record is returned by value, so the caller's copy does not depend on the module staying
  // loaded.
  LayoutObservations seen(const char* filter) {
    HMODULE module = GetModuleHandleA(moduleOf(filter).c_str());
    // The step through void* avoids compiler warnings about casting between unrelated function
    // pointer types.
    auto get = reinterpret_cast<const LayoutObservations* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "LayoutInvertSeen")));
    // A module without the export gives a default record instead of a call through a null pointer.
    return get ? *get() : LayoutObservations{};
  }
  filterhost_host* host = nullptr;
};

// The documented conversions between the application's samples and the plug-in's.
uint32_t toPlugin(uint32_t v, int bits, int depth) {
  // Adding half the divisor before dividing rounds to the nearest value; 128 at 8 bits becomes
  // (128 x 32768 + 127) / 255 = 16448 at depth 16. The largest product, 65535 x 32768 plus 32767,
  // is 2147483647, so 32-bit unsigned arithmetic is enough.
  if (bits == 8) return depth == 8 ? v : (v * 32768 + 127) / 255;
  return depth == 8 ? (v * 255 + 32767) / 65535 : (v * 32768 + 32767) / 65535;
}
uint32_t toApplication(uint32_t p, int bits, int depth) {
  if (bits == 8) return depth == 8 ? p : (p * 255 + 16384) / 32768;
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 exactly and 0 stays
  // 0.
  return depth == 8 ? p * 257 : (p * 65535 + 16384) / 32768;
}
// The inversion happens in the plug-in's range, not the application's, so conversion losses are
// part of the expected value. A 16-bit sample of 1000 at depth 8 becomes 4, then 251, then 64507,
// where a direct inversion would give 64535. At depth 16 the samples 1 and 2 both become 1 and
// both end as 65533.
uint32_t inverted(uint32_t v, int bits, int depth) {
  const uint32_t max = depth == 16 ? 32768 : 255;
  return toApplication(max - toPlugin(v, bits, depth), bits, depth);
}

bool isGrey(int layout) { return layout == FILTERHOST_LAYOUT_GREY || layout == FILTERHOST_LAYOUT_GREY_ALPHA; }
bool hasAlpha(int layout) {
  return layout == FILTERHOST_LAYOUT_RGBA || layout == FILTERHOST_LAYOUT_BGRA || layout == FILTERHOST_LAYOUT_GREY_ALPHA;
}

// What the test expects of each plug-in. The flags are written by hand and not read from the host,
// so they have to be kept in step with the fixture modules.
struct PluginCase {
  const char* filter;
  bool takes16;
  bool takesGrey;
  bool takesRGB;
  bool filtersAlpha;
};

// A colour image given to a grey-only plug-in is refused (it is never narrowed to grey), with
// every byte as it was.
TEST_F(LayoutRuns, EveryLayoutAndDepthIsInvertedExactlyAndNothingOutsideTheRowsIsTouched) {
  const PluginCase plugins[] = {{kInvert, true, true, true, true},
                                {kInvert8, false, false, true, false},
                                {kOpaque, true, true, true, false},
                                {kGrey, true, true, false, false}};
  const int layouts[] = {FILTERHOST_LAYOUT_RGB,  FILTERHOST_LAYOUT_BGR,  FILTERHOST_LAYOUT_RGBA,
                         FILTERHOST_LAYOUT_BGRA, FILTERHOST_LAYOUT_GREY, FILTERHOST_LAYOUT_GREY_ALPHA};
  // The loops give 4 x 6 x 2 x 2 x 2 = 192 runs, of which the grey-only plug-in's 4 colour layouts
  // account for 32 refusals.
  for (const PluginCase& plugin : plugins)
    for (int layout : layouts)
      for (int bits : {8, 16})
        for (bool bottomUp : {false, true})
          for (bool atStart : {false, true}) {
            SCOPED_TRACE(std::string(plugin.filter) + " layout " + std::to_string(layout) + " bits " +
                         std::to_string(bits) + (bottomUp ? " bottom-up" : " top-down") +
                         (atStart ? " at the leading guard" : " at the trailing guard"));
            const int width = 13, height = 9;
            GuardedImage image(width, height, layout, bits, 3, bottomUp, atStart);
            std::vector<uint32_t> before;
            // The samples are stored by row, column and channel. The checking loop below walks in
            // the same order with a running index, so the two have to change together.
            for (int y = 0; y < height; ++y)
              for (int x = 0; x < width; ++x)
                for (int c = 0; c < image.channels(); ++c) before.push_back(image.sample(y, x, c));
            if (!isGrey(layout) && !plugin.takesRGB) {
              // The whole block is compared, not just the samples, so a refusal that altered row
              // padding would be noticed too.
              const std::vector<uint8_t> bytes(image.block.data(), image.block.data() + image.block.size());
              EXPECT_FALSE(run(plugin.filter, image.description));
              EXPECT_EQ(filterhost_last_result(host), FILTERHOST_REFUSED_ARGUMENT);
              EXPECT_NE(std::string(filterhost_last_error(host)).find("takes no image mode this image can be given in"),
                        std::string::npos)
                  << filterhost_last_error(host);
              EXPECT_EQ(std::vector<uint8_t>(image.block.data(), image.block.data() + image.block.size()), bytes);
              // A refused image has no inverted pixels to check, and the plug-in's record would
              // not describe this image.
              continue;
            }
            ASSERT_TRUE(run(plugin.filter, image.description));

            // A plug-in without 16-bit modes gets 16-bit images reduced to 8 bits, and the
            // expected values then take that coarser path.
            const int depth = plugin.takes16 ? bits : 8;
            const bool alphaFiltered = hasAlpha(layout) && plugin.filtersAlpha;
            // Alpha is the last channel in the three layouts that have it. Without alpha the index
            // is -1, which matches no channel, so each sample is expected inverted.
            const int alphaChannel = hasAlpha(layout) ? image.channels() - 1 : -1;
            size_t next = 0;
            bool allExact = true;
            for (int y = 0; y < height; ++y)
              for (int x = 0; x < width; ++x)
                for (int c = 0; c < image.channels(); ++c) {
                  const uint32_t old = before[next++];
                  // Unfiltered alpha has to come back exactly as it was, even when a 16-bit image
                  // went through an 8-bit plug-in, where a conversion there and back would have
                  // rounded it.
                  const uint32_t want = c == alphaChannel && !alphaFiltered ? old : inverted(old, bits, depth);
                  if (image.sample(y, x, c) != want) {
                    allExact = false;
                    ADD_FAILURE() << "pixel " << y << "," << x << " channel " << c << ": " << image.sample(y, x, c)
                                  << " instead of " << want;
                  }
                }
            EXPECT_TRUE(allExact);
            EXPECT_TRUE(image.paddingIntact());

            const LayoutObservations s = seen(plugin.filter);
            // Grey reaches a plug-in as one plane only if it takes grey. A grey image given to the
            // 8-bit RGB plug-in is expected as three planes in mode 3, and the result still has to
            // land in the single grey channel.
            const bool greyForm = isGrey(layout) && plugin.takesGrey;
            const int colourPlanes = greyForm ? 1 : 3;
            EXPECT_EQ(s.depth, depth);
            EXPECT_EQ(s.imageMode, greyForm ? (depth == 16 ? 10 : 1) : (depth == 16 ? 11 : 3));
            // An RGBA image gives four planes to the plug-in that filters transparency and three
            // to the opaque one.
            EXPECT_EQ(s.planes, colourPlanes + (alphaFiltered ? 1 : 0));
            // Alpha the plug-in does not filter is protected transparency (6); none is a flat image.
            EXPECT_EQ(s.filterCase, alphaFiltered ? 4 : hasAlpha(layout) ? 6 : 1);
            EXPECT_EQ(s.inLayerPlanes, alphaFiltered ? colourPlanes : 0);
            EXPECT_EQ(s.inTransparencyMask, alphaFiltered ? 1 : 0);
            // The plug-in's rows are tightly packed whatever padding the application's rows carry:
            // 13 pixels of 4 planes at 16 bits make 104 bytes.
            EXPECT_EQ(s.inRowBytes, width * s.planes * depth / 8);
            EXPECT_EQ(s.haveMask, 0);
            // This is only an upper bound, since the image need not contain full white; the next
            // test checks that the limit is reached.
            EXPECT_LE(s.largestSample, depth == 16 ? 32768u : 255u);
          }
}

TEST_F(LayoutRuns, SixteenBitSamplesReachThePlugInInItsRangeUpTo32768) {
  GuardedImage image(4, 2, FILTERHOST_LAYOUT_RGB, 16, 0, false, false);
  // Both ends of the range are set: 65535 has to arrive as 32768 and return as 0, and 0 has to
  // return as 65535.
  image.setSample(0, 0, 0, 65535);
  image.setSample(0, 1, 0, 0);
  ASSERT_TRUE(run(kInvert, image.description));
  EXPECT_EQ(seen(kInvert).largestSample, 32768u);
  EXPECT_EQ(image.sample(0, 0, 0), 0u);
  EXPECT_EQ(image.sample(0, 1, 0), 65535u);
}

// The record's filter case: a flat image 1, with a selection 2; alpha the plug-in filters
// (editable transparency) 4 and 5; alpha it does not filter (protected transparency) 6 and 7.
TEST_F(LayoutRuns, TheFilterCaseFollowsTheImageThePlugInAndTheSelection) {
  struct Case {
    int layout;
    const char* filter;
    bool masked;
    int filterCase;
  };
  // A selection raises the case by one from its unmasked value, so 1, 4 and 6 become 2, 5 and 7.
  // RGBA appears with three plug-ins because the plug-in, not the layout alone, decides between 4
  // and 6.
  const Case cases[] = {
      {FILTERHOST_LAYOUT_RGB, kInvert, false, 1},        {FILTERHOST_LAYOUT_RGB, kInvert, true, 2},
      {FILTERHOST_LAYOUT_GREY, kGrey, false, 1},         {FILTERHOST_LAYOUT_RGB, kOpaque, true, 2},
      {FILTERHOST_LAYOUT_RGBA, kInvert, false, 4},       {FILTERHOST_LAYOUT_BGRA, kInvert, true, 5},
      {FILTERHOST_LAYOUT_GREY_ALPHA, kInvert, false, 4}, {FILTERHOST_LAYOUT_RGBA, kOpaque, false, 6},
      {FILTERHOST_LAYOUT_BGRA, kOpaque, true, 7},        {FILTERHOST_LAYOUT_RGBA, kInvert8, false, 6},
      {FILTERHOST_LAYOUT_GREY_ALPHA, kGrey, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", " << c.filter << (c.masked ? ", masked" : ""));
    GuardedImage image(6, 5, c.layout, 8, 0, false, false);
    // One byte for each of the 6 x 5 pixels. The vector is declared outside the condition because
    // the description keeps a bare pointer into it, which has to stay valid through the run.
    std::vector<uint8_t> mask(30, 200);
    if (c.masked) {
      image.description.mask = mask.data();
      image.description.maskRowBytes = 6;
    }
    ASSERT_TRUE(run(c.filter, image.description));
    EXPECT_EQ(seen(c.filter).filterCase, c.filterCase);
  }
}

// A selection: mask 0 keeps the pixel, 255 takes the inverse, values between blend by
// (new x m + old x (255 - m) + 127) / 255. The plug-in sees haveMask and the mask under maskRect.
TEST_F(LayoutRuns, AMaskLimitsTheResultAndPartialValuesBlend) {
  struct Case {
    int layout;
    int bits;
    bool bottomUp;
  };
  for (const Case& c : {Case{FILTERHOST_LAYOUT_RGBA, 8, false}, Case{FILTERHOST_LAYOUT_BGRA, 8, true},
                        Case{FILTERHOST_LAYOUT_RGB, 16, true}, Case{FILTERHOST_LAYOUT_GREY, 16, false}}) {
    SCOPED_TRACE("layout " + std::to_string(c.layout) + " bits " + std::to_string(c.bits));
    const int width = 11, height = 8, maskPadding = 5;
    GuardedImage image(width, height, c.layout, c.bits, 2, c.bottomUp, false);
    // The mask gets a guarded block of its own, with rows of 11 + 5 = 16 bytes, so its row length
    // differs from the pixel width and a reader that ignores maskRowBytes picks up wrong values.
    GuardedBlock maskBlock(static_cast<size_t>(width + maskPadding) * height, true);
    const uint8_t values[] = {0, 255, 1, 128, 254, 64, 200, 0, 255, 99, 17};
    uint64_t expectedSum = 0;
    std::vector<uint8_t> maskOf(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      // The mask's rows are stored in the same direction as the image's. In a bottom-up image of 8
      // rows, the top row's mask is in stored row 7.
      const int stored = c.bottomUp ? height - 1 - y : y;
      uint8_t* row = maskBlock.data() + static_cast<size_t>(stored) * (width + maskPadding);
      for (int x = 0; x < width; ++x) {
        // The pattern shifts by three places per row, so row 0 starts with 0 and row 1 with 128. A
        // mask applied upside down or to the wrong row therefore gives different pixels.
        const uint8_t m = values[(x + 3 * y) % 11];
        row[x] = m;
        maskOf[static_cast<size_t>(y) * width + x] = m;
        // The plug-in sees the mask in its own range, so at 16 bits a value of 128 counts as 16448
        // and 255 as 32768.
        expectedSum += c.bits == 16 ? (m * 32768u + 127) / 255 : m;
      }
    }
    image.description.mask = maskBlock.data();
    image.description.maskRowBytes = width + maskPadding;
    std::vector<uint32_t> before;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int ch = 0; ch < image.channels(); ++ch) before.push_back(image.sample(y, x, ch));
    ASSERT_TRUE(run(kInvert, image.description));

    size_t next = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t m = maskOf[static_cast<size_t>(y) * width + x];
        for (int ch = 0; ch < image.channels(); ++ch) {
          const uint32_t old = before[next++];
          const uint32_t now = inverted(old, c.bits, c.bits);
          // The blend works on application samples after the conversion back, so mask 0 returns
          // the old value without rounding loss. With old 10, new 245 and mask 128 it gives (31360
          // + 1270 + 127) / 255 = 128. Alpha is blended like the other channels, because this
          // plug-in filters it.
          const uint32_t want = (now * m + old * (255 - m) + 127) / 255;
          ASSERT_EQ(image.sample(y, x, ch), want) << "pixel " << y << "," << x << " channel " << ch << " mask " << m;
        }
      }
    EXPECT_TRUE(image.paddingIntact());
    const LayoutObservations s = seen(kInvert);
    EXPECT_EQ(s.haveMask, 1);
    EXPECT_EQ(s.autoMask, 1);
    EXPECT_EQ(s.filterCase, hasAlpha(c.layout) ? 5 : 2);
    EXPECT_EQ(s.maskSum, expectedSum);
    // The mask is handed over at the image's depth, so at 16 bits its rows are 22 bytes long, not
    // the 16 the application supplied.
    EXPECT_EQ(s.maskRowBytes, width * c.bits / 8);
  }
}

TEST_F(LayoutRuns, DescriptionsThatCannotBeRunChangeNothing) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(filterhost_image_description&);
  };
  const Case cases[] = {
      {"unknown layout", [](filterhost_image_description& d) { d.layout = 6; }},
      {"12 bits", [](filterhost_image_description& d) { d.bitsPerChannel = 12; }},
      {"rows shorter than the pixels", [](filterhost_image_description& d) { d.rowBytes = d.width * 4 - 1; }},
      {"negative row length", [](filterhost_image_description& d) { d.rowBytes = -d.rowBytes; }},
      {"no width", [](filterhost_image_description& d) { d.width = 0; }},
      {"no pixels", [](filterhost_image_description& d) { d.pixels = nullptr; }},
      {"mask rows too short",
       [](filterhost_image_description& d) {
         // The array is static because the description still points to it when the lambda has
         // returned and the run begins.
         static const uint8_t mask[64] = {};
         d.mask = mask;
         // One byte less than the width: 4 for the 5 pixels of a row.
         d.maskRowBytes = d.width - 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardedImage image(5, 3, FILTERHOST_LAYOUT_BGRA, 8, 0, false, false);
    const std::vector<uint8_t> before(image.block.data(), image.block.data() + image.block.size());
    // Only a copy is spoilt, so the image's own description still matches its block.
    filterhost_image_description spoilt = image.description;
    c.spoil(spoilt);
    EXPECT_FALSE(run(kInvert, spoilt));
    EXPECT_EQ(std::vector<uint8_t>(image.block.data(), image.block.data() + image.block.size()), before);
  }
  // The runs above have already selected a filter, so this call differs from them in passing no
  // image at all.
  EXPECT_EQ(filterhost_reapply_image(host, nullptr, nullptr), 0);
}

// A colour image to a grey-only filter is refused with the reason and left as it was; a grey
// image runs.
TEST_F(LayoutRuns, AColourImageToAGreyOnlyFilterIsRefusedWithItsReason) {
  GuardedImage colour(5, 3, FILTERHOST_LAYOUT_RGB, 8, 2, false, false);
  const std::vector<uint8_t> before(colour.block.data(), colour.block.data() + colour.block.size());
  EXPECT_FALSE(run(kGrey, colour.description));
  EXPECT_EQ(filterhost_last_result(host), FILTERHOST_REFUSED_ARGUMENT);
  EXPECT_NE(std::string(filterhost_last_error(host)).find("takes no image mode this image can be given in"),
            std::string::npos)
      << filterhost_last_error(host);
  EXPECT_EQ(std::vector<uint8_t>(colour.block.data(), colour.block.data() + colour.block.size()), before);

  // The grey run uses the same host straight after the refusal, so it also shows that a refused
  // image does not block the next one.
  GuardedImage grey(5, 3, FILTERHOST_LAYOUT_GREY, 8, 2, false, false);
  const uint32_t first = grey.sample(0, 0, 0);
  EXPECT_TRUE(run(kGrey, grey.description)) << filterhost_last_error(host);
  EXPECT_EQ(grey.sample(0, 0, 0), 255 - first);
}

TEST_F(LayoutRuns, TheCatalogReportsTheDeclaredModes) {
  // An unknown name gives 0, which the comparisons below report as a mismatch. The literal has to
  // be unsigned because both returns of the lambda must have the same type.
  auto modesOf = [&](const char* filter) {
    for (int i = 0; i < filterhost_filter_count(host); ++i)
      if (std::string(filterhost_filter_name_at(host, i)) == filter) return filterhost_filter_modes_at(host, i);
    return 0u;
  };
  EXPECT_EQ(modesOf(kInvert), 0x3FFFAu | FILTERHOST_MODE_TRANSPARENCY);
  // This plug-in declares no modes, yet the catalog is expected to report the RGB mode it is
  // treated as having.
  EXPECT_EQ(modesOf(kInvert8), FILTERHOST_MODE_RGB);
  EXPECT_EQ(modesOf(kOpaque), 0x3FFFAu);
  EXPECT_EQ(modesOf(kGrey), FILTERHOST_MODE_GREY | FILTERHOST_MODE_GREY16);
  // An index past the end of the list reports no modes.
  EXPECT_EQ(filterhost_filter_modes_at(host, 99), 0u);
}

}  // namespace

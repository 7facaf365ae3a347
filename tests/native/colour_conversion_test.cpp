// The colour space conversions the host offers plug-ins: known colours in every space, and round
// trips through each space back to RGB within a step or two of 8 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "suites/portable/ColourConversion.h"

namespace {

using namespace suites::colourconversion;

std::vector<int> converted8(Space from, Space to, std::vector<int> values) {
  uint8_t in[4] = {};
  for (size_t i = 0; i < values.size(); ++i) in[i] = static_cast<uint8_t>(values[i]);
  uint8_t out[4] = {};
  toBits(convert(from, to, fromBits(in)), out);
  return {out[0], out[1], out[2], out[3]};
}

TEST(ColourConversion, KnownColoursInEverySpace) {
  struct Case {
    const char* what;
    std::vector<int> rgb;
    Space to;
    std::vector<int> expected;
  } cases[] = {
      {"red in HSB", {255, 0, 0}, hsb, {0, 255, 255, 0}},
      {"green in HSB", {0, 255, 0}, hsb, {85, 255, 255, 0}},
      {"grey in HSB", {128, 128, 128}, hsb, {0, 0, 128, 0}},
      {"blue in HSL", {0, 0, 255}, hsl, {170, 255, 128, 0}},
      {"white in HSL", {255, 255, 255}, hsl, {0, 0, 255, 0}},
      {"red in CMYK", {255, 0, 0}, cmyk, {0, 255, 255, 0}},
      {"black in CMYK", {0, 0, 0}, cmyk, {0, 0, 0, 255}},
      {"white as grey", {255, 255, 255}, grey, {255, 0, 0, 0}},
      {"green as grey", {0, 255, 0}, grey, {150, 0, 0, 0}},
      {"white in Lab", {255, 255, 255}, lab, {255, 128, 128, 0}},
      {"black in Lab", {0, 0, 0}, lab, {0, 128, 128, 0}},
      {"white in XYZ: the D50 white", {255, 255, 255}, xyz, {246, 255, 210, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> got = converted8(rgb, c.to, c.rgb);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1) << "component " << i;
  }
}

// The same through 16-bit values.
std::vector<int> roundTrip16(Space space, const std::vector<int>& colour) {
  uint16_t in[4] = {};
  for (size_t i = 0; i < 3; ++i) in[i] = static_cast<uint16_t>(colour[i] * 257);
  uint16_t there[4] = {};
  toBits(convert(rgb, space, fromBits(in)), there);
  uint16_t back[4] = {};
  toBits(convert(space, rgb, fromBits(there)), back);
  return {(back[0] + 128) / 257, (back[1] + 128) / 257, (back[2] + 128) / 257};
}

// Through 8 bits where a step of each component is fine enough (in Lab and XYZ one step moves
// a dark RGB component by several, so those go through 16 bits).
TEST(ColourConversion, EverySpaceRoundTripsToRgb) {
  const std::vector<std::vector<int>> colours = {
      {0, 0, 0},   {255, 255, 255}, {255, 0, 0},    {0, 255, 0},
      {0, 0, 255}, {200, 100, 50},  {17, 180, 240}, {128, 128, 128},
  };
  for (const Space space : {hsb, cmyk, lab, hsl, xyz}) {
    for (const std::vector<int>& colour : colours) {
      SCOPED_TRACE(std::to_string(space) + ": " + std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
                   std::to_string(colour[2]));
      const bool fine = space == lab || space == xyz;
      const std::vector<int> back =
          fine ? roundTrip16(space, colour) : converted8(space, rgb, converted8(rgb, space, colour));
      for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], colour[i], 2) << "component " << i;
    }
  }
  // Grey keeps the luminance only.
  EXPECT_EQ(converted8(grey, rgb, {77}), (std::vector<int>{77, 77, 77, 0}));
}

TEST(ColourConversion, SixteenBitsScaleAsEight) {
  const uint16_t red[4] = {65535, 0, 0, 0};
  uint16_t out[4] = {};
  toBits(convert(rgb, cmyk, fromBits(red)), out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 65535);
  EXPECT_EQ(out[2], 65535);
  EXPECT_EQ(out[3], 0);
}

}  // namespace

// Filter Foundry from ../shared/peers (64-bit in process, 32-bit in its worker) driven only by
// presets: its formulas and sliders are scripting parameters, so a preset runs it with no dialog
// (none can show: these tests have no display). Every output pixel is compared with the formula
// computed here.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <ostream>
#include <vector>

#include "cli/CliProcess.h"
#include "isolation/IsolationSupport.h"
#include "support/TestSupport.h"

namespace {

// Runs a plug-in on generated images through the command-line tool and checks the result pixel by
// pixel. foundryPreset turns formula text and slider values into a JSON preset, writeText puts it
// in the test's scratch folder, cli::runTool applies it, and expectPixels compares the image read
// back with a C++ version of the formula. One suite crosses a table of formulas with both
// bitnesses; the other alters a saved state, a preset and a bare filter run through --set. SetUp
// must have filled folder_ and scratch_ before a test builds a path or runs the tool.
struct Pixel {
  int x, y, width, height;
  int r, g, b;
};

// The three strings go to the filter and expected is the same arithmetic in C++, so they must be
// changed together. Channel 0 is red, 1 green, 2 blue. expected may return values outside a byte,
// since expectPixels clamps them. The name becomes part of the scratch folder's and the test's
// name, so it must be unique and made of letters and digits.
struct FoundryCase {
  const char* name;
  const char* red;
  const char* green;
  const char* blue;
  std::vector<std::pair<int, int>> sliders;  // cTl<n>, value
  int width;
  int height;
  std::function<int(const Pixel&, int channel)> expected;
};

// The case's name and formulas, in place of googletest's bytes.
void PrintTo(const FoundryCase& c, std::ostream* out) {
  *out << c.name << " (r=" << c.red << ", g=" << c.green << ", b=" << c.blue << ")";
}

// Limits a formula's result to a byte: 300 becomes 255 and -5 becomes 0.
int clamp(int value) { return std::clamp(value, 0, 255); }

// map(0, n) with sliders 0 and 1 at 40 and 200: 255 at or below 40, falling to 0 at 200.
int mapped(int n) { return clamp((200 - n) * 255 / (200 - 40)); }

// The lambdas use integer arithmetic, so truncation is part of what is compared: mapped(120) is 80
// * 255 / 160 = 127. BigDocument's red ramp starts again every 256 columns, while its green
// reaches 47 * 5 = 235 at most and needs no clamping.
const FoundryCase cases[] = {
    {"Identity", "r", "g", "b", {}, 23, 17, [](const Pixel& p, int c) { return c == 0   ? p.r
                                                                               : c == 1 ? p.g
                                                                                        : p.b; }},
    {"Inversion",
     "255-r",
     "255-g",
     "255-b",
     {},
     23,
     17,
     [](const Pixel& p, int c) {
       return 255 - (c == 0 ? p.r : c == 1 ? p.g : p.b);
     }},
    {"Coordinates",
     "x*255/X",
     "y*255/Y",
     "(x+y)%256",
     {},
     31,
     9,
     [](const Pixel& p, int c) {
       // Both divisions drop the remainder: at a width of 31 the last column gives 30 * 255 / 31 =
       // 246, not 255. Blue's sum is at most 30 + 8 = 38 at this size, so the modulo leaves it
       // unchanged.
       return c == 0 ? p.x * 255 / p.width : c == 1 ? p.y * 255 / p.height : (p.x + p.y) % 256;
     }},
    {"SlidersThroughCtlAndMap",
     "ctl(2)",
     "map(0,g)",
     "ctl(3)*b/255",
     {{0, 40}, {1, 200}, {2, 77}, {3, 128}},
     64,
     5,
     [](const Pixel& p, int c) { return c == 0   ? 77
                                        : c == 1 ? mapped(p.g)
                                                 : 128 * p.b / 255; }},
    {"MultiLineFormula",
     "r\n/ 2\n+ 10",
     "g",
     "255 -\n\tb",
     {},
     13,
     11,
     [](const Pixel& p, int c) { return c == 0   ? p.r / 2 + 10
                                        : c == 1 ? p.g
                                                 : 255 - p.b; }},
    {"BigDocument",
     "x%256",
     "y*5",
     "255-b",
     {},
     40000,
     48,
     [](const Pixel& p, int c) { return c == 0   ? p.x % 256
                                        : c == 1 ? p.y * 5
                                                 : 255 - p.b; }},
};

// The preset's module and SetUp's check for the file both come from here, so they name the same
// file. A value other than 64 gives the 32-bit name.
std::string moduleFor(int bits) { return bits == 64 ? "FilterFoundry64.8bf" : "FilterFoundry.8bf"; }

nlohmann::ordered_json foundryPreset(int bits, const char* red, const char* green, const char* blue,
                                     const std::vector<std::pair<int, int>>& sliders) {
  nlohmann::ordered_json preset;
  preset["filterhost-preset"] = 1;
  preset["filter"] = {{"name", "Filter Foundry..."}, {"module", moduleFor(bits)}};
  // A reference into preset: ordered_json keeps its members in a vector, so adding another
  // top-level member while this is in use could leave it dangling.
  auto& parameters = preset["parameters"] = nlohmann::ordered_json::array();
  // The fourth formula is the same in every case; the test images have three channels, so
  // expectPixels never looks at its result.
  const std::pair<const char*, const char*> formulas[] = {
      {"xprR", red}, {"xprG", green}, {"xprB", blue}, {"xprA", "a"}};
  for (const auto& [key, formula] : formulas)
    parameters.push_back({{"key", key}, {"type", "text"}, {"value", formula}});
  // The slider's number completes the key, 2 giving "cTl2". Keys are four-character codes, so only
  // 0 to 9 fit.
  for (const auto& [slider, value] : sliders)
    parameters.push_back({{"key", "cTl" + std::to_string(slider)}, {"type", "integer"}, {"value", value}});
  return preset;
}

bool writeText(const std::string& path, const std::string& text) {
  return cli::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Every channel of every pixel against the formula; the first few differences are reported.
void expectPixels(const cli::Image& input, const cli::Image& output,
                  const std::function<int(const Pixel&, int channel)>& expected) {
  // The sizes come first because the loops index the output by the input's dimensions. The input
  // itself must have three channels. A failed ASSERT leaves only this helper, not the test that
  // called it.
  ASSERT_EQ(input.width, output.width);
  ASSERT_EQ(input.height, output.height);
  ASSERT_EQ(3, output.channels);
  int differences = 0;
  for (int y = 0; y < input.height; ++y) {
    for (int x = 0; x < input.width; ++x) {
      // Index of the pixel's red byte in interleaved rows: x = 2, y = 1 at a width of 23 gives (23
      // + 2) * 3 = 75. The cast keeps the product out of int.
      const size_t at = (static_cast<size_t>(y) * input.width + x) * 3;
      const Pixel p{x, y, input.width, input.height, input.pixels[at], input.pixels[at + 1], input.pixels[at + 2]};
      for (int c = 0; c < 3; ++c) {
        const int want = clamp(expected(p, c));
        // The count goes up on every mismatch, but only the first five are printed, so a wholly
        // wrong image does not flood the log; the check after the loops reports the total.
        if (output.pixels[at + c] != want && ++differences <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(output.pixels[at + c])
                        << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(0, differences);
}

class FoundryPresets : public testing::TestWithParam<std::tuple<int, FoundryCase>> {
 protected:
  void SetUp() override {
    FILTERHOST_REQUIRE_PEERS(bits());
    folder_ = isolation::peerFolder(bits());
    // A fatal failure in SetUp keeps googletest from running the test body, so a missing module is
    // reported here and not as a failed tool run.
    ASSERT_TRUE(isolation::fileExists(folder_ + "\\" + moduleFor(bits()))) << "no Filter Foundry in " << folder_;
    // Bitness and case name together give each instance its own folder, such as
    // presets-foundry-64-Identity.
    scratch_ =
        testsupport::scratchFolder("presets-foundry-" + std::to_string(bits()) + "-" + std::get<1>(GetParam()).name);
  }
  int bits() const { return std::get<0>(GetParam()); }
  std::string path(const std::string& name) const { return scratch_ + "\\" + name; }

  std::string folder_;
  std::string scratch_;
};

TEST_P(FoundryPresets, RunsTheFormulaWithoutADialog) {
  const FoundryCase& test = std::get<1>(GetParam());
  const cli::Image input = cli::patternImage(test.width, test.height, 3);
  ASSERT_TRUE(cli::writeImage(path("in.png"), input));
  ASSERT_TRUE(
      writeText(path("preset.json"), foundryPreset(bits(), test.red, test.green, test.blue, test.sliders).dump(2)));
  // No --filter is passed: the preset alone says which filter and module to run.
  const cli::Outcome run = cli::runTool(
      {"run", "-q", "--plugins", folder_, "--preset", path("preset.json"), path("in.png"), "--out", path("out.png")});
  ASSERT_EQ(0, run.exitCode) << run.err;
  expectPixels(input, cli::readImage(path("out.png")), test.expected);
}

// Two bitnesses times six cases make twelve tests, named like Identity_64. googletest accepts only
// letters, digits and underscores in these names.
INSTANTIATE_TEST_SUITE_P(Cases, FoundryPresets, testing::Combine(testing::Values(64, 32), testing::ValuesIn(cases)),
                         [](const testing::TestParamInfo<FoundryPresets::ParamType>& info) {
                           return std::string(std::get<1>(info.param).name) + "_" +
                                  std::to_string(std::get<0>(info.param));
                         });

// The parameter is the bitness alone. The tests of one bitness ask for the same scratch folder
// name, so each writes its own in.png before running the tool.
class FoundryOverrides : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    FILTERHOST_REQUIRE_PEERS(GetParam());
    folder_ = isolation::peerFolder(GetParam());
    ASSERT_TRUE(isolation::fileExists(folder_ + "\\" + moduleFor(GetParam()))) << "no Filter Foundry in " << folder_;
    scratch_ = testsupport::scratchFolder("presets-overrides-" + std::to_string(GetParam()));
  }
  std::string path(const std::string& name) const { return scratch_ + "\\" + name; }
  std::string folder_;
  std::string scratch_;
};

// A state saved from a preset of the inversion, run with --set on its red formula: red follows
// the new formula, green and blue keep the saved ones; the state file stays as it was.
TEST_P(FoundryOverrides, SetOnASavedStateChangesOnlyRed) {
  const cli::Image input = cli::patternImage(19, 7, 3);
  ASSERT_TRUE(cli::writeImage(path("in.png"), input));
  ASSERT_TRUE(writeText(path("invert.json"), foundryPreset(GetParam(), "255-r", "255-g", "255-b", {}).dump(2)));
  const cli::Outcome made = cli::runTool({"preset", path("invert.json"), "--out", path("invert.state")});
  ASSERT_EQ(0, made.exitCode) << made.err;
  // Taken before the run, to show afterwards that --set changed the settings in use and not the
  // file.
  const std::vector<uint8_t> saved = cli::fileBytes(path("invert.state"));
  // xprR needs no type here: the state already holds that key as text, and the override takes its
  // type from there.
  const cli::Outcome run = cli::runTool({"run", "-q", "--plugins", folder_, "--state", path("invert.state"), "--set",
                                         "xprR=r/2", path("in.png"), "--out", path("out.png")});
  ASSERT_EQ(0, run.exitCode) << run.err;
  expectPixels(input, cli::readImage(path("out.png")), [](const Pixel& p, int c) {
    return c == 0 ? p.r / 2 : c == 1 ? 255 - p.g : 255 - p.b;
  });
  EXPECT_EQ(saved, cli::fileBytes(path("invert.state")));
}

// Sliders and a new key by type on a preset: cTl2 changed through the key's own type.
TEST_P(FoundryOverrides, SetOnAPresetTakesTheKeysTypeOrTheGivenOne) {
  const cli::Image input = cli::patternImage(9, 9, 3);
  ASSERT_TRUE(cli::writeImage(path("in.png"), input));
  ASSERT_TRUE(writeText(path("ctl.json"), foundryPreset(GetParam(), "ctl(2)", "g", "b", {{2, 10}}).dump(2)));
  // cTl2=99 keeps the integer type the preset gave the key, while xprB:text= states its type. Blue
  // reads the slider too, so it must come out as 99 + 1 = 100, which shows both overrides reaching
  // the same run.
  const cli::Outcome run =
      cli::runTool({"run", "-q", "--plugins", folder_, "--preset", path("ctl.json"), "--set", "cTl2=99", "--set",
                    "xprB:text=ctl(2)+1", path("in.png"), "--out", path("out.png")});
  ASSERT_EQ(0, run.exitCode) << run.err;
  expectPixels(input, cli::readImage(path("out.png")), [](const Pixel& p, int c) {
    return c == 0 ? 99 : c == 1 ? p.g : 100;
  });
}

// --filter with --set: the overrides are the filter's only settings, played back without its
// dialog (the formulas not given keep the filter's defaults, r, g and b).
TEST_P(FoundryOverrides, SetWithFilterPlaysTheOverridesBack) {
  const cli::Image input = cli::patternImage(11, 6, 3);
  ASSERT_TRUE(cli::writeImage(path("in.png"), input));
  // There is no preset or state to take a type from, so the override has to name it.
  const cli::Outcome run = cli::runTool({"run", "-q", "--plugins", folder_, "--filter", "Filter Foundry...", "--set",
                                         "xprG:text=255-g", path("in.png"), "--out", path("out.png")});
  ASSERT_EQ(0, run.exitCode) << run.err;
  expectPixels(input, cli::readImage(path("out.png")), [](const Pixel& p, int c) {
    return c == 0 ? p.r : c == 1 ? 255 - p.g : p.b;
  });
}

// Without a name generator googletest numbers the instances: /0 is 64-bit and /1 is 32-bit.
INSTANTIATE_TEST_SUITE_P(Bits, FoundryOverrides, testing::Values(64, 32));

}  // namespace

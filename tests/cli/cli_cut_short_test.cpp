// Input files cut short, or whose header claims more pixels than the file holds, fail with one
// line naming the file and write nothing. A TGA, which has no signature and no end marker, is
// checked by its header against the file's size when the inputs are checked, before any filter
// runs; once it decoded zeros, or the tool's own heap, into the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

std::vector<uint8_t> tgaHeader(uint16_t width, uint16_t height, uint8_t bits, uint8_t kind, bool mapped = false,
                               uint16_t mapEntries = 0) {
  return {0,
          uint8_t(mapped ? 1 : 0),
          kind,
          0,
          0,
          uint8_t(mapEntries),
          uint8_t(mapEntries >> 8),
          uint8_t(mapped ? 24 : 0),
          0,
          0,
          0,
          0,
          uint8_t(width),
          uint8_t(width >> 8),
          uint8_t(height),
          uint8_t(height >> 8),
          bits,
          0x20};
}

std::vector<uint8_t> joined(std::vector<uint8_t> head, size_t filler, uint8_t value = 0x55) {
  head.insert(head.end(), filler, value);
  return head;
}

// A whole file of each kind, and the number of bytes it is cut to.
struct CutCase {
  const char* name;
  const char* file;
  std::vector<uint8_t> (*whole)(const std::string& scratch);
  size_t keep;  // bytes kept; 0: keep all (the header itself claims too much)
  const char* cause;
};

std::vector<uint8_t> written(const std::string& scratch, const char* name, int width, int height, int channels) {
  const std::string path = scratch + "\\whole-" + name;
  return cli::writeImage(path, cli::patternImage(width, height, channels)) ? cli::fileBytes(path)
                                                                           : std::vector<uint8_t>{};
}

const char* const cutTga = "the file is cut short: its header declares";

const CutCase cutCases[] = {
    {"TgaHeaderOnly", "cut.tga", [](const std::string&) { return tgaHeader(64, 64, 24, 2); }, 0, cutTga},
    {"TgaPlainOneByteShort", "cut.tga", [](const std::string&) { return joined(tgaHeader(5, 4, 24, 2), 5 * 4 * 3); },
     18 + 5 * 4 * 3 - 1, cutTga},
    {"TgaHugeClaim", "cut.tga", [](const std::string&) { return joined(tgaHeader(26000, 26000, 24, 2), 100); }, 0,
     cutTga},
    {"TgaHugeRunLengthClaim", "cut.tga",
     [](const std::string&) { return joined(tgaHeader(26000, 26000, 24, 10), 100, 0xFF); }, 0, cutTga},
    {"TgaRunLengthCutMidPacket", "cut.tga", [](const std::string& s) { return written(s, "rle.tga", 9, 7, 3); }, 40,
     cutTga},
    {"TgaColourMapCut", "cut.tga",
     [](const std::string&) { return joined(tgaHeader(2, 2, 8, 1, true, 200), 200 * 3 + 4, 0); }, 18 + 300, cutTga},
    {"PngHalf", "cut.png", [](const std::string& s) { return written(s, "half.png", 40, 30, 3); }, 0, nullptr},
    {"BmpHalf", "cut.bmp", [](const std::string& s) { return written(s, "half.bmp", 40, 30, 3); }, 0, nullptr},
    {"JpegHalf", "cut.jpg", [](const std::string& s) { return written(s, "half.jpg", 40, 30, 3); }, 0, nullptr},
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutShortInput : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutShortInput, FailsWithOneLineAndWritesNothing) {
  const CutCase& c = GetParam();
  const std::string scratch = testsupport::scratchFolder("cli-cut-short");
  std::vector<uint8_t> bytes = c.whole(scratch);
  ASSERT_FALSE(bytes.empty());
  // Unnamed cuts keep half the file: its header whole, its pixels not.
  const size_t keep = c.keep != 0 ? c.keep : (c.cause == nullptr ? bytes.size() / 2 : bytes.size());
  ASSERT_LE(keep, bytes.size());
  bytes.resize(keep);
  const std::string input = scratch + "\\" + c.file;
  ASSERT_TRUE(cli::writeBytes(input, bytes));
  const cli::Outcome outcome = cli::runTool(
      {"run", "-p", testsupport::samplePluginFolder(), "-f", "Invert", input, "-o", scratch + "\\out.png", "--quiet"});
  EXPECT_EQ(1, outcome.exitCode) << outcome.err;
  EXPECT_EQ(0u, outcome.err.find("apply-filter: " + input + ": ")) << outcome.err;
  if (c.cause != nullptr) {
    EXPECT_NE(std::string::npos, outcome.err.find(c.cause)) << outcome.err;
  }
  EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
  EXPECT_TRUE(cli::fileBytes(scratch + "\\out.png").empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, CutShortInput, ::testing::ValuesIn(cutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A TGA is refused with the inputs' check: the batch's first, whole image is not filtered either.
TEST(CutShortInputs, ACutTgaStopsTheBatchBeforeAnyImageIsFiltered) {
  const std::string scratch = testsupport::scratchFolder("cli-cut-short-batch");
  ASSERT_TRUE(cli::writeImage(scratch + "\\a.png", cli::patternImage(5, 4, 3)));
  ASSERT_TRUE(cli::writeBytes(scratch + "\\b.tga", tgaHeader(64, 64, 24, 2)));
  const cli::Outcome outcome = cli::runTool({"run", "-p", testsupport::samplePluginFolder(), "-f", "Invert",
                                             scratch + "\\a.png", scratch + "\\b.tga", "-o", scratch + "\\out\\"});
  EXPECT_EQ(1, outcome.exitCode) << outcome.err;
  EXPECT_EQ("apply-filter: " + scratch + "\\b.tga: " + cutTga + " 64 x 64 pixels, more than it holds\r\n", outcome.err);
  EXPECT_EQ("", outcome.out);
  EXPECT_TRUE(cli::folderEntries(scratch + "\\out").empty());
}

// The whole files of the cases above decode: what fails is the cut.
TEST(CutShortInputs, TheUncutFilesAreFiltered) {
  const std::string scratch = testsupport::scratchFolder("cli-cut-short-whole");
  for (const CutCase& c : cutCases) {
    if (c.keep == 0 && c.cause != nullptr) continue;  // a claim no whole file holds
    const std::vector<uint8_t> bytes = c.whole(scratch);
    const std::string input = scratch + "\\" + c.name + "-" + c.file;
    ASSERT_TRUE(cli::writeBytes(input, bytes));
    const cli::Outcome outcome = cli::runTool({"run", "-p", testsupport::samplePluginFolder(), "-f", "Invert", input,
                                               "-o", scratch + "\\" + c.name + ".png", "--quiet"});
    EXPECT_EQ(0, outcome.exitCode) << c.name << ": " << outcome.err;
  }
}

}  // namespace

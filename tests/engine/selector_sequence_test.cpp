// The selector sequences of a run as the plug-in receives them, the failure table row by row,
// images the host refuses, and the data word that an instance keeps.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ProbeSupport.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

class SelectorSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::loadCatalog(host.handle, probe::folder());
    probe::reset();
    probe::setFaultSelector(0);
  }
  Host host;
};

// A 5-row image: strips of two rows give three continue calls.
constexpr int rows = 5;
constexpr int columns = 3;

// What a run of the probe sends: parameters when asked for, then one continue per strip.
std::string sequenceFor(int imageRows, bool withParameters) {
  std::string selectors = withParameters ? "1 2 3" : "2 3";
  for (int top = 0; top < imageRows; top += 2) selectors += " 4";
  return selectors + " 5";
}

TEST_F(SelectorSequence, FirstRunAsksForParametersAndLaterRunsUseTheBlock) {
  probe::setBlockKey(0x3C);
  ASSERT_TRUE(host.select("Keyed Invert"));
  Image first(rows, columns);
  ASSERT_TRUE(host.reapply(first));
  EXPECT_EQ(probe::selectors(), "1 2 3 4 4 4 5");
  EXPECT_EQ(first.bytes, probe::expectedOutput(rows, columns, rows, 0x3C));

  probe::reset();
  probe::setBlockKey(0x11);  // a new block would carry this key; the kept one does not
  Image second(rows, columns);
  ASSERT_TRUE(host.reapply(second));
  EXPECT_EQ(probe::selectors(), "2 3 4 4 4 5");
  EXPECT_EQ(second.bytes, probe::expectedOutput(rows, columns, rows, 0x3C));
}

TEST_F(SelectorSequence, APlugInWithoutABlockIsAskedAtEveryRun) {
  ASSERT_TRUE(host.select("Blockless Invert"));
  for (int run = 0; run < 2; ++run) {
    probe::reset();
    Image image(rows, columns);
    ASSERT_TRUE(host.reapply(image));
    EXPECT_EQ(probe::selectors(), "1 2 3 4 4 4 5") << "run " << run;
    EXPECT_EQ(image.bytes, probe::expectedOutput(rows, columns, rows, 0xFF));
  }
}

TEST_F(SelectorSequence, OddSizesOnePixelAndALargeImage) {
  const struct { int rows, columns; } cases[] = {{1, 1}, {1, 37}, {23, 37}, {600, 401}};
  ASSERT_TRUE(host.select("Blockless Invert"));
  for (const auto& c : cases) {
    probe::reset();
    Image image(c.rows, c.columns);
    ASSERT_TRUE(host.reapply(image)) << c.rows << "x" << c.columns;
    EXPECT_EQ(probe::selectors(), sequenceFor(c.rows, true)) << c.rows << "x" << c.columns;
    EXPECT_EQ(image.bytes, probe::expectedOutput(c.rows, c.columns, c.rows, 0xFF));
  }
}

struct FailureCase {
  const char* filter;
  const char* selectors;
  bool result;
  int invertedRows;  // -1: the caller's pixels stay as they were
};

// What each way of failing sends, returns and does to the caller's pixels.
const FailureCase failureTable[] = {
    {"Fail Parameters", "1", false, -1},
    {"Fail Prepare", "1 2", false, -1},
    {"Fail Start", "1 2 3", false, -1},
    {"Mode Change", "1 2 3", false, -1},
    // An error from continue ends the loop; finish is still sent, and the run fails whole.
    {"Continue Error", "1 2 3 4 4 5", false, -1},
    {"Fail Finish", "1 2 3 4 4 4 5", false, -1},
    {"Silent Invert", "1 2 3 4 4 4 5", true, rows},
    {"Blockless Invert", "1 2 3 4 4 4 5", true, rows},
};

TEST_F(SelectorSequence, FailureTable) {
  for (const FailureCase& c : failureTable) {
    SCOPED_TRACE(c.filter);
    Host fresh;
    probe::reset();
    ASSERT_TRUE(fresh.select(c.filter));
    Image image(rows, columns);
    const std::vector<unsigned char> original = image.bytes;
    EXPECT_EQ(fresh.reapply(image), c.result);
    EXPECT_EQ(probe::selectors(), c.selectors);
    if (c.invertedRows < 0) {
      EXPECT_EQ(image.bytes, original);
    } else {
      EXPECT_EQ(image.bytes, probe::expectedOutput(rows, columns, c.invertedRows, 0xFF));
    }
  }
}

TEST_F(SelectorSequence, AModuleGoneSinceTheScanRunsNothing) {
  const std::string scratch = testsupport::scratchFolder("gone");
  const std::string copy = scratch + "\\probe-copy.8bf";
  ASSERT_TRUE(testsupport::copyFile(probe::folder() + "\\engine_probe.8bf", copy));
  testsupport::loadCatalog(host.handle, scratch);
  ASSERT_TRUE(DeleteFileA(copy.c_str()));
  ASSERT_TRUE(host.select("Blockless Invert"));
  Image image(rows, columns);
  const std::vector<unsigned char> original = image.bytes;
  EXPECT_FALSE(host.reapply(image));
  EXPECT_EQ(image.bytes, original);
  EXPECT_EQ(host.fields().state.instanceId(), -1);  // the instance loaded for the run is gone again
  EXPECT_FALSE(host.fields().state.hasSelection());
}

struct RefusedImage {
  const char* why;
  int byteCount, rows, columns;
  bool nullPixels;
};

// Images the host refuses before any selector; the buffer is larger than any of them claims.
const RefusedImage refusedImages[] = {
    {"null pixels", 45, 5, 3, true},
    {"no rows", 0, 0, 3, false},
    {"no columns", 0, 5, 0, false},
    {"negative rows and columns", 45, -5, -3, false},
    {"rows beyond the largest side", 300001 * 3, 300001, 1, false},
    {"columns beyond the largest side", 300001 * 3, 1, 300001, false},
    // 30000 x 30000 x 3 is beyond an int: no byteCount can describe it.
    {"more bytes than an int holds", static_cast<int>(30000u * 30000u * 3u), 30000, 30000, false},
    {"byteCount at the int limit for that image", INT32_MAX, 30000, 30000, false},
    {"byteCount one short", 44, 5, 3, false},
    {"byteCount one over", 46, 5, 3, false},
    {"byteCount negative", -45, 5, 3, false},
};

TEST_F(SelectorSequence, RefusedImagesSendNoSelectorAndTouchNothing) {
  std::vector<unsigned char> buffer(300001 * 3 + 64, 0xA7);
  for (const RefusedImage& c : refusedImages) {
    SCOPED_TRACE(c.why);
    Host fresh;
    probe::reset();
    ASSERT_TRUE(fresh.select("Blockless Invert"));
    filterhost_image image{c.byteCount, c.rows, c.columns, c.nullPixels ? nullptr : buffer.data()};
    EXPECT_EQ(filterhost_reapply(fresh.handle, &image), 0);
    EXPECT_EQ(probe::selectors(), "");
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA7), static_cast<long>(buffer.size()));
    EXPECT_EQ(fresh.fields().state.instanceId(), -1);
  }
}

TEST_F(SelectorSequence, TheDataWordBelongsToTheInstance) {
  ASSERT_TRUE(host.select("Blockless Invert"));
  Image image(rows, columns);
  ASSERT_TRUE(host.reapply(image));
  const std::vector<long long> first = probe::dataWords();
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[0], 0);  // a fresh instance starts with 0
  const long long token = first[1];
  EXPECT_NE(token, 0);
  for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i], token) << "call " << i;

  // The next run finds the word the plug-in left, from its first selector on.
  probe::reset();
  ASSERT_TRUE(host.reapply(image));
  for (long long word : probe::dataWords()) EXPECT_EQ(word, token);

  // A second instance of the same filter has a word of its own.
  Host other;
  ASSERT_TRUE(other.select("Blockless Invert"));
  probe::reset();
  ASSERT_TRUE(other.reapply(image));
  const std::vector<long long> second = probe::dataWords();
  ASSERT_GE(second.size(), 2u);
  EXPECT_EQ(second[0], 0);
  EXPECT_NE(second[1], token);

  probe::reset();
  ASSERT_TRUE(host.reapply(image));
  EXPECT_EQ(probe::dataWords().front(), token);
}

// A restore calls nothing; the replay run starts a fresh instance's data word at 0 and carries
// the word the plug-in leaves to the runs after it, as for a filter chosen in this process.
TEST_F(SelectorSequence, ARestoredInstanceStartsItsDataWordAtZeroAndKeepsWhatItsRunsLeave) {
  probe::setBlockKey(0x2D);
  ASSERT_TRUE(host.select("Keyed Invert"));
  Image image(rows, columns);
  ASSERT_TRUE(host.reapply(image));
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host.handle, &blob, &size);
  ASSERT_NE(blob, nullptr);

  Host restoring;
  testsupport::loadCatalog(restoring.handle, probe::folder());  // a new table: the restore loads a fresh instance
  probe::reset();
  probe::setBlockKey(0x11);  // a block made anew would carry this key; the restored one does not
  EXPECT_EQ(filterhost_set_state(restoring.handle, blob), 0);
  filterhost_free_state(blob);
  EXPECT_TRUE(probe::dataWords().empty()) << "the restore called the plug-in";
  Image after(rows, columns);
  ASSERT_TRUE(restoring.reapply(after));
  EXPECT_EQ(probe::selectors(), "2 3 4 4 4 5");
  const std::vector<long long> first = probe::dataWords();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), 0);
  EXPECT_EQ(after.bytes, probe::expectedOutput(rows, columns, rows, 0x2D));

  probe::reset();
  Image later(rows, columns);
  ASSERT_TRUE(restoring.reapply(later));
  const std::vector<long long> words = probe::dataWords();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), first.back()) << "the word the replay run left was lost";
}

}  // namespace

// A whole session of an application, from the public header alone: every operation of the
// interface, the dialog included, called through the virtual table with an effect of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/DialogDriver.h"
#include "filterhost/FilterHost.h"
#include "support/TestSupport.h"

namespace {

// Plays through a session on one small image: load, choose in the dialog, reapply, clone, save,
// restore and unload. The sample filter inverts, so each successful run flips the pixels between
// the original and its inverse, which shows that every call really ran. The expected state
// therefore depends on the order of the calls. A second thread answers the dialog while the test
// thread is blocked in it.
std::vector<unsigned char> pattern(size_t size) {
  std::vector<unsigned char> bytes(size);
  // The cast wraps at 256: index 0 gives 5, index 1 gives 42, and index 7 gives 264, stored as 8.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 5);
  return bytes;
}

std::vector<unsigned char> inverted(std::vector<unsigned char> bytes) {
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(255 - byte);
  return bytes;
}

struct Session : ::testing::Test {
  void SetUp() override {
    host = getFilterHost();
    ASSERT_NE(host, nullptr);
    host->unloadFilters();
    host->loadFilters(testsupport::samplePluginFolder().c_str());
    ASSERT_TRUE(host->filtersLoaded());
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no host.
    if (host == nullptr) return;
    host->unloadFilters();
    delete host;
  }
  // selectAndApply with a second thread answering the dialog as a user would.
  bool chooseThroughDialog(const char* filterName, bool* answered) {
    // Taken here because the lambda runs on the driver's thread, where the call would return the
    // wrong id.
    const unsigned long uiThread = GetCurrentThreadId();
    std::atomic<bool> done{false};
    bool applied = false;
    {
      // The inner scope ends the driver before its result is read below.
      dialogs::Driver driver([&] {
        // A null name means cancel.
        done = filterName != nullptr ? dialogs::chooseInSelectionDialog(uiThread, filterName)
                                     : dialogs::cancelDialog(uiThread, "Select Filter");
      });
      applied = host->selectAndApply(&image, nullptr);
    }
    *answered = done;
    return applied;
  }

  FilterHost* host = nullptr;
  // 4 rows of 5 pixels with 3 bytes each, 60 in all. The declaration order matters: pixels copies
  // original, and image points into pixels, which must not be resized afterwards.
  const std::vector<unsigned char> original = pattern(4 * 5 * 3);
  std::vector<unsigned char> pixels = original;
  ImageBuffer image{static_cast<int>(pixels.size()), 4, 5, pixels.data()};
};

TEST_F(Session, EveryOperationDoesItsOwnWork) {
  bool answered = false;
  ASSERT_TRUE(chooseThroughDialog("Invert", &answered));
  ASSERT_TRUE(answered) << "no \"Select Filter\" dialog to answer";
  EXPECT_EQ(pixels, inverted(original));
  EXPECT_STREQ(host->getFilterName(), "Invert");

  // Inverting twice restores the original bytes.
  EXPECT_TRUE(host->reapply(&image));
  EXPECT_EQ(pixels, original);

  FilterHost* copy = host->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getFilterName(), "Invert");
  // The clone carries the chosen filter with it and needs no dialog.
  EXPECT_TRUE(copy->reapply(&image));
  EXPECT_EQ(pixels, inverted(original));
  delete copy;

  unsigned char* blob = nullptr;
  int size = -1;
  host->getState(&blob, &size);
  ASSERT_NE(blob, nullptr);
  EXPECT_GT(size, 0);
  FilterHost* restored = getFilterHost();
  EXPECT_STREQ(restored->getFilterName(), "");
  EXPECT_EQ(restored->setState(blob), 0);
  // The caller owns the blob and releases it with free; the restored host goes on working without
  // it.
  std::free(blob);
  EXPECT_STREQ(restored->getFilterName(), "Invert");
  EXPECT_TRUE(restored->reapply(&image));
  EXPECT_EQ(pixels, original);
  delete restored;

  // Destroying the other objects left the catalog and the instance alone.
  EXPECT_TRUE(host->filtersLoaded());
  EXPECT_TRUE(host->reapply(&image));
  EXPECT_EQ(pixels, inverted(original));
  host->unloadFilters();
  EXPECT_FALSE(host->filtersLoaded());
}

TEST_F(Session, CancelledDialogAppliesNothing) {
  bool answered = false;
  // Cancelling also leaves no filter chosen, so the reapply below has nothing to run.
  EXPECT_FALSE(chooseThroughDialog(nullptr, &answered));
  EXPECT_TRUE(answered) << "no \"Select Filter\" dialog to answer";
  EXPECT_EQ(pixels, original);
  EXPECT_STREQ(host->getFilterName(), "");
  EXPECT_FALSE(host->reapply(&image));
  EXPECT_EQ(pixels, original);
}

}  // namespace

// The same progress and cancel through the C++ interface: a FilterHostListener and requestCancel.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgressSupport.h"
#include "filterhost/FilterHost.h"
#include "support/TestSupport.h"

namespace {

using progress::Report;

// Runs plug-in fixtures through the C++ host interface and checks what a registered listener hears
// and how it can end a run. hostWith restores a hand-built state blob to choose the filter; the
// test then registers a RecordingListener and calls reapply. The listener stores a report before
// acting on it, and its settings decide whether it answers yes to stopRequested, calls
// requestCancel from inside a report, or throws. A completed run inverts the image, so an image
// still inverted after a further run shows that the run changed nothing.
class RecordingListener : public FilterHostListener {
 public:
  void progress(const char* filterName, int done, int total) override {
    reports.push_back({filterName, done, total});
    // A report of 1 of 1 never cancels. The host pointer must be set whenever cancelOnDone is not
    // 0.
    if (cancelOnDone != 0 && done == cancelOnDone && total > 1) host->requestCancel();
    if (throwOnReport) throw std::runtime_error("the application's own fault");
  }
  bool stopRequested() override {
    ++questions;
    // With >=, once the limit is reached every later question is answered yes too.
    return stopOnQuestion != 0 && questions >= stopOnQuestion;
  }

  std::vector<Report> reports;
  int questions = 0;
  int stopOnQuestion = 0;
  int cancelOnDone = 0;
  bool throwOnReport = false;
  FilterHost* host = nullptr;
};

// Picks the filter through the C++ interface alone: a state blob naming it, as an application
// restoring its last choice would (the fixtures keep no parameters).
testsupport::HostPtr hostWith(const char* filterName) {
  testsupport::HostPtr host = testsupport::newHost();
  host->unloadFilters();
  host->loadFilters(testsupport::fixtureFolder("progress").c_str());
  const size_t nameLength = std::strlen(filterName) + 1;
  std::vector<unsigned char> blob;
  auto put32 = [&blob](uint32_t value) {
    // Least significant byte first, so 33 becomes 21 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  // The total counts its own four bytes, the parameter length, the path length with its single
  // terminator, the name length, the name and the key. "Slow Strips" takes 12 bytes with its
  // terminator, which gives 33.
  put32(static_cast<uint32_t>(4 + 4 + 5 + 4 + nameLength + 4));
  put32(0);  // no parameter bytes
  put32(1);  // module path: empty
  blob.push_back(0);
  put32(static_cast<uint32_t>(nameLength));
  blob.insert(blob.end(), filterName, filterName + nameLength);
  static uint32_t restores = 0;
  put32(0x7FFF0000u + ++restores);  // a key no earlier restore used
  EXPECT_EQ(host->setState(blob.data()), 0) << filterName;
  return host;
}

TEST(Listener, HearsTheReportsAndStopsTheRunThroughBothWays) {
  progress::Image image(6);
  {
    testsupport::HostPtr host = hostWith("Slow Strips");
    RecordingListener listener;
    host->setListener(&listener);
    ASSERT_TRUE(host->reapply(reinterpret_cast<ImageBuffer*>(&image.view)));
    EXPECT_TRUE(image.inverted());
    ASSERT_FALSE(listener.reports.empty());
    EXPECT_EQ(listener.reports.front(), (Report{"Slow Strips", 0, 1}));
    EXPECT_EQ(listener.reports.back(), (Report{"Slow Strips", 6, 6}));
    EXPECT_EQ(listener.questions, 6);

    // The count carries over from the first run: 6 + 2 makes question 8 the first one answered
    // yes.
    listener.stopOnQuestion = listener.questions + 2;  // the second strip of the next run
    EXPECT_FALSE(host->reapply(reinterpret_cast<ImageBuffer*>(&image.view)));
    EXPECT_TRUE(image.inverted()) << "a cancelled run leaves the image as it was";
    host->unloadFilters();
  }
  {
    // The cancel waits for a report of exactly 3 done, so it would never happen if the spacing
    // dropped that one.
    progress::setStripDelay(40);  // every strip's report passes the host's spacing
    testsupport::HostPtr host = hostWith("Reports Progress");
    RecordingListener listener;
    listener.host = host.get();
    listener.cancelOnDone = 3;
    host->setListener(&listener);
    EXPECT_FALSE(host->reapply(reinterpret_cast<ImageBuffer*>(&image.view)));
    EXPECT_TRUE(image.inverted());
    EXPECT_EQ(listener.questions, 0) << "the plug-in never tests for a stop";
    host->unloadFilters();
    progress::setStripDelay(0);
  }
}

TEST(Listener, AnExceptionFromTheListenerDoesNotReachThePlugIn) {
  testsupport::HostPtr host = hostWith("Reports Progress");
  RecordingListener listener;
  listener.throwOnReport = true;
  host->setListener(&listener);
  progress::Image image(3);
  EXPECT_TRUE(host->reapply(reinterpret_cast<ImageBuffer*>(&image.view)));
  EXPECT_TRUE(image.inverted());
  // The listener stores each report before throwing, so two or more prove that it was still called
  // after its first exception.
  const size_t heard = listener.reports.size();
  EXPECT_GE(heard, 2u);
  host->setListener(nullptr);
  ASSERT_TRUE(host->reapply(reinterpret_cast<ImageBuffer*>(&image.view)));
  EXPECT_EQ(listener.reports.size(), heard) << "no listener, no reports";
  host->unloadFilters();
}

}  // namespace

// Cancelling a run: through the application's abort callback when the plug-in tests for a stop,
// through the cancel flag at the next tile exchange when it does not, and from another thread
// while the run is on. Every cancelled run leaves the image as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ProgressSupport.h"

namespace {

using progress::Host;
using progress::Image;

constexpr int rows = 6;
constexpr int16_t userCanceledErr = -128;

// The abort callback's script: answer stop at the nth question.
struct StopAt {
  int question;
  int asked = 0;
};
int answerStopAt(void* user) {
  auto* stop = static_cast<StopAt*>(user);
  return ++stop->asked >= stop->question ? 1 : 0;
}

// The strip at which the progress callback raises the cancel flag (done == that strip).
int cancelAtStrip = 0;
void cancelWhenStripReported(Host& host, const progress::Report& report) {
  if (report.total == rows && report.done == cancelAtStrip) filterhost_request_cancel(host.handle());
}

TEST(Cancel, APluginToldToStopAtItsFirstMiddleOrLastStripEndsTheRunCancelled) {
  // The abort test made on the run's thread, and from a thread the plug-in starts for it.
  for (const char* filter : {"Tests Abort", "Tests Abort From Its Thread"}) {
    SCOPED_TRACE(filter);
    for (int strip : {1, rows / 2, rows}) {
      Host host;
      host.select(filter);
      StopAt stop{strip};
      filterhost_set_abort_callback(host.handle(), answerStopAt, &stop);
      progress::clearFixtureLog();
      Image image(rows);
      EXPECT_EQ(filterhost_reapply(host.handle(), &image.view), 0) << "strip " << strip;
      EXPECT_EQ(filterhost_last_result(host.handle()), FILTERHOST_CANCELLED);
      EXPECT_EQ(std::string(filterhost_last_error(host.handle())),
                std::string("filter '") + filter + "' was cancelled");
      EXPECT_TRUE(image.untouched()) << "strip " << strip;
      const ProgressFixtureLog& log = progress::fixtureLog();
      EXPECT_EQ(stop.asked, strip);  // asked once per abort test, never again after the stop
      EXPECT_EQ(log.abortTests, strip);
      EXPECT_EQ(log.toldToStop, 1);
      EXPECT_EQ(log.stripsDone, strip - 1);
      EXPECT_EQ(log.lastResult, 0);  // finish, sent after the cancelled continue
      EXPECT_EQ(log.selectors[5], 1) << "finish lets the plug-in release what it holds";
      // Start and end are reported; the end repeats where the run stopped (it never reported).
      EXPECT_EQ(host.reports, (std::vector<progress::Report>{{filter, 0, 1}, {filter, 0, 1}}));
    }
  }
}

TEST(Cancel, ACancelThePluginNeverAsksAboutEndsTheRunAtTheNextTileExchange) {
  struct Case {
    const char* filter;
    bool walksStripsItself;
  };
  progress::setStripDelay(40);  // every strip's report passes the host's spacing
  for (const Case c : {Case{"Reports Progress", false}, Case{"Advances Itself", true}}) {
    for (int strip : {1, rows / 2, rows}) {
      Host host;
      host.select(c.filter);
      cancelAtStrip = strip;
      host.afterReport = cancelWhenStripReported;
      progress::clearFixtureLog();
      Image image(rows);
      EXPECT_EQ(filterhost_reapply(host.handle(), &image.view), 0) << c.filter << " strip " << strip;
      EXPECT_EQ(filterhost_last_result(host.handle()), FILTERHOST_CANCELLED) << c.filter << " strip " << strip;
      EXPECT_TRUE(image.untouched()) << c.filter << " strip " << strip;
      const ProgressFixtureLog& log = progress::fixtureLog();
      EXPECT_EQ(log.stripsDone, strip) << c.filter;
      // The last report says where the run stopped, not that it got to the end.
      ASSERT_FALSE(host.reports.empty());
      EXPECT_EQ(host.reports.back(), (progress::Report{c.filter, strip, rows})) << progress::describe(host.reports);
      if (c.walksStripsItself && strip < rows) {
        // Its own next advanceState was refused with the cancel code, and it gave up in start.
        EXPECT_EQ(log.lastAdvanceResult, userCanceledErr);
        EXPECT_EQ(log.selectors[4], 0) << "no continue after a cancelled start";
        EXPECT_EQ(log.selectors[5], 0) << "no finish after a failed start";
      } else {
        // The host's own advanceState ahead of the next continue saw the flag: no continue more.
        EXPECT_EQ(log.selectors[4], c.walksStripsItself ? 0 : strip) << c.filter;
        EXPECT_EQ(log.selectors[5], 1) << c.filter;
      }
    }
  }
  progress::setStripDelay(0);
}

TEST(Cancel, ACancelFromAnotherThreadStopsARunInProgress) {
  // Slow Strips tests for a stop and waits 10 ms per strip; Calls Neither is made as slow and
  // is stopped by the tile exchange.
  for (const char* filter : {"Slow Strips", "Calls Neither"}) {
    constexpr int manyRows = 400;  // 4 s or more when not stopped
    progress::setStripDelay(10);
    Host host;
    host.select(filter);
    progress::clearFixtureLog();
    Image image(manyRows);
    std::atomic<bool> runReturned{false};
    std::thread canceller([&] {
      // Once a few strips are done, as a user's click on Cancel would come.
      const volatile int& stripsDone = progress::fixtureLog().stripsDone;
      while (stripsDone < 3 && !runReturned) Sleep(1);
      filterhost_request_cancel(host.handle());
    });
    const auto started = std::chrono::steady_clock::now();
    const int result = filterhost_reapply(host.handle(), &image.view);
    runReturned = true;
    canceller.join();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result, 0) << filter;
    EXPECT_EQ(filterhost_last_result(host.handle()), FILTERHOST_CANCELLED) << filter;
    EXPECT_TRUE(image.untouched()) << filter;
    EXPECT_LT(progress::fixtureLog().stripsDone, manyRows) << filter;
    EXPECT_EQ(progress::fixtureLog().selectors[5], 1) << filter;
    (void)elapsed;
    progress::setStripDelay(0);
  }
}

TEST(Cancel, ARequestMadeWhileNothingRunsIsDroppedWhenTheNextRunStarts) {
  Host host;
  host.select("Tests Abort");
  filterhost_request_cancel(host.handle());
  Image image(rows);
  ASSERT_EQ(filterhost_reapply(host.handle(), &image.view), 1);
  EXPECT_TRUE(image.inverted());
}

TEST(Cancel, AnAbortCallbackThatNeverSaysStopLetsTheRunFinish) {
  Host host;
  host.select("Tests Abort");
  StopAt never{1 << 30};
  filterhost_set_abort_callback(host.handle(), answerStopAt, &never);
  Image image(rows);
  ASSERT_EQ(filterhost_reapply(host.handle(), &image.view), 1);
  EXPECT_TRUE(image.inverted());
  EXPECT_EQ(never.asked, rows);
}

}  // namespace

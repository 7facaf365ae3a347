// Progress and cancel when the plug-in runs in a worker: the plug-in's figures reach the
// application's callback while the run goes on, and a cancel from the progress callback, from
// the abort callback or from another thread stops the run in the worker, which ends cancelled
// with the image untouched, as in process. With the progress fixtures, whose strips are slowed
// down through the environment the worker inherits.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ProgressSupport.h"

namespace {

using progress::Host;
using progress::Image;
using progress::Report;

// A host whose filters run in its 64-bit worker, the strips slowed to delayMs each.
struct IsolatedHost : Host {
  explicit IsolatedHost(int delayMs) {
    progress::setStripDelay(delayMs);  // before the worker starts, which inherits it
    filterhost_set_isolation(handle(), FILTERHOST_ISOLATION_OUT_OF_PROCESS);
  }
  ~IsolatedHost() { progress::setStripDelay(0); }
};

// At each report: whether the image was still as it was, that is the run had not ended.
Image* imageOfTheRun = nullptr;
std::vector<bool> untouchedAtReport;

TEST(ProgressOutOfProcess, ThePluginsFiguresArriveWhileTheRunGoesOn) {
  constexpr int rows = 6;
  // 120 ms a strip, well above the library's look at the worker every 33 ms, so that a loaded
  // machine still lets most strips be heard.
  IsolatedHost host(120);
  host.select("Reports Progress");
  Image image(rows);
  imageOfTheRun = &image;
  untouchedAtReport.clear();
  host.afterReport = [](Host&, const Report&) { untouchedAtReport.push_back(imageOfTheRun->untouched()); };
  ASSERT_TRUE(host.run(image)) << filterhost_last_error(host.handle());
  EXPECT_TRUE(image.inverted());
  ASSERT_GE(host.reports.size(), 3u) << progress::describe(host.reports);
  EXPECT_EQ(host.reports.front(), (Report{"Reports Progress", 0, 1}));
  EXPECT_EQ(host.reports.back(), (Report{"Reports Progress", rows, rows}));
  // Strip figures in between, rising, of the plug-in's total, most strips heard on the way.
  int strips = 0;
  int last = 0;
  for (size_t i = 1; i + 1 < host.reports.size(); ++i) {
    const Report& report = host.reports[i];
    EXPECT_EQ(report.total, rows) << progress::describe(host.reports);
    EXPECT_GE(report.done, last) << progress::describe(host.reports);
    last = report.done;
    ++strips;
  }
  EXPECT_GE(strips, rows / 2) << progress::describe(host.reports);
  // Every report but the last came while the run went on, before the result was copied back.
  for (size_t i = 0; i + 1 < untouchedAtReport.size(); ++i) EXPECT_TRUE(untouchedAtReport[i]) << i;
}

// The three ways an application stops a run, against plug-ins that test for a stop and ones that
// never do (stopped by the cancel flag when they ask for their next tile). As in process, the
// abort callback is asked only when the plug-in tests: one that never tests runs to its end.
enum class Stop { fromProgressCallback, fromAbortCallback, fromAnotherThread };

struct StopCase {
  Stop stop;
  const char* filter;
  bool stops;
  const char* name;
};

const StopCase stopCases[] = {
    {Stop::fromProgressCallback, "Reports Progress", true, "progress callback, plug-in never tests"},
    {Stop::fromProgressCallback, "Slow Strips", true, "progress callback, plug-in tests"},
    {Stop::fromAbortCallback, "Tests Abort", true, "abort callback, plug-in tests"},
    {Stop::fromAbortCallback, "Tests Abort From Its Thread", true, "abort callback, plug-in tests from its own thread"},
    {Stop::fromAbortCallback, "Slow Strips", true, "abort callback, plug-in tests and reports"},
    {Stop::fromAbortCallback, "Calls Neither", false, "abort callback, plug-in never tests"},
    {Stop::fromAnotherThread, "Calls Neither", true, "another thread, plug-in never tests"},
    {Stop::fromAnotherThread, "Slow Strips", true, "another thread, plug-in tests"},
};

TEST(ProgressOutOfProcess, ACancelStopsTheRunInTheWorker) {
  for (const StopCase& c : stopCases) {
    SCOPED_TRACE(c.name);
    const int rows = c.stops ? 200 : 10;  // 8 s when not stopped
    IsolatedHost host(40);
    host.select(c.filter);
    if (c.stop == Stop::fromProgressCallback) {
      host.afterReport = [](Host& self, const Report& report) {
        if (report.total > 1 && report.done >= 2) filterhost_request_cancel(self.handle());
      };
    }
    int asked = 0;
    if (c.stop == Stop::fromAbortCallback) {
      filterhost_set_abort_callback(
          host.handle(), [](void* user) { return ++*static_cast<int*>(user) >= 5 ? 1 : 0; }, &asked);
    }
    Image image(rows);
    std::atomic<bool> returned{false};
    std::thread canceller;
    if (c.stop == Stop::fromAnotherThread) {
      canceller = std::thread([&] {
        for (int waited = 0; waited < 300 && !returned; ++waited) Sleep(1);
        filterhost_request_cancel(host.handle());
      });
    }
    const int result = filterhost_reapply(host.handle(), &image.view);
    returned = true;
    if (canceller.joinable()) canceller.join();
    if (!c.stops) {
      EXPECT_EQ(result, 1) << filterhost_last_error(host.handle());
      EXPECT_TRUE(image.inverted());
      EXPECT_EQ(asked, 0) << "the callback was asked although the plug-in never tests";
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(filterhost_last_result(host.handle()), FILTERHOST_CANCELLED) << filterhost_last_error(host.handle());
    EXPECT_TRUE(image.untouched());
    // The run stopped part-way: its last report is short of the end.
    ASSERT_FALSE(host.reports.empty());
    EXPECT_TRUE(host.reports.back().total == 1 || host.reports.back().done < rows) << progress::describe(host.reports);
    // The worker is still good: chosen again (a failed run ends the choice, as in process), the
    // filter runs to its end in the same worker.
    host.afterReport = nullptr;
    filterhost_set_abort_callback(host.handle(), nullptr, nullptr);
    host.select(c.filter);
    Image next(4);
    EXPECT_EQ(filterhost_reapply(host.handle(), &next.view), 1) << filterhost_last_error(host.handle());
    EXPECT_TRUE(next.inverted());
  }
}

TEST(ProgressOutOfProcess, ACancelRequestedWhileNothingRunsIsDroppedWhenTheNextRunStarts) {
  IsolatedHost host(0);
  host.select("Tests Abort");
  filterhost_request_cancel(host.handle());
  Image image(6);
  ASSERT_EQ(filterhost_reapply(host.handle(), &image.view), 1) << filterhost_last_error(host.handle());
  EXPECT_TRUE(image.inverted());
}

}  // namespace

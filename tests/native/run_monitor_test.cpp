// The rules of a run's progress reports and cancel requests, with a clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "run/portable/RunMonitor.h"

namespace {

using std::chrono::milliseconds;
using Clock = RunMonitor::Clock;

// Checks which progress figures and stop answers a RunMonitor passes between a running filter and
// its host. The progress tests hand the monitor the callbacks of a Recorder, call started,
// pluginProgress and ended with times counted from one fixed origin, and compare the recorded
// reports with the expected ones, so no test waits for a real clock. The cancel tests count how
// often the abort callback is asked and check that a stop, once seen, holds.
struct Report {
  std::string filter;
  int done;
  int total;
  bool operator==(const Report& other) const {
    return filter == other.filter && done == other.done && total == other.total;
  }
};

struct Recorder {
  std::vector<Report> reports;
  int abortQuestions = 0;
  int stopAtQuestion = 0;  // 0: never

  // The callbacks carry a raw pointer to this Recorder, so it must outlive the monitor and stay
  // where it is while the monitor can call back.
  RunCallbacks callbacks() {
    RunCallbacks callbacks;
    callbacks.progress = [](void* user, const char* filter, int done, int total) {
      static_cast<Recorder*>(user)->reports.push_back({filter, done, total});
    };
    callbacks.progressUser = this;
    callbacks.abort = [](void* user) {
      auto* self = static_cast<Recorder*>(user);
      // The count rises before the comparison, so the first question is number 1 and a
      // stopAtQuestion of 0 never matches. A question after the matching one would get 0 again,
      // which leaves the latching to the monitor.
      return ++self->abortQuestions == self->stopAtQuestion ? 1 : 0;
    };
    callbacks.abortUser = this;
    return callbacks;
  }
};

const Clock::time_point origin{};

TEST(RunMonitor, ARunThatReportsNothingStillReportsItsStartAndEnd) {
  Recorder recorder;
  RunMonitor monitor(recorder.callbacks(), nullptr, "Quiet");
  monitor.started(origin);
  // With no progress figures the total is still the 1 of the start report, so a completed run ends
  // at 1 of 1.
  monitor.ended(true);
  EXPECT_EQ(recorder.reports, (std::vector<Report>{{"Quiet", 0, 1}, {"Quiet", 1, 1}}));
}

TEST(RunMonitor, ReportsSpacedWiderThanTheIntervalAllGoThroughAndTheEndIsTheLastTotal) {
  Recorder recorder;
  RunMonitor monitor(recorder.callbacks(), nullptr, "Strips");
  monitor.started(origin);
  for (int strip = 1; strip <= 4; ++strip) monitor.pluginProgress(strip, 4, origin + milliseconds(40 * strip));
  monitor.ended(true);
  EXPECT_EQ(
      recorder.reports,
      (std::vector<Report>{
          {"Strips", 0, 1}, {"Strips", 1, 4}, {"Strips", 2, 4}, {"Strips", 3, 4}, {"Strips", 4, 4}, {"Strips", 4, 4}}));
}

TEST(RunMonitor, ReportsCloserThanTheIntervalAreDropped) {
  Recorder recorder;
  RunMonitor monitor(recorder.callbacks(), nullptr, "Rows");
  monitor.started(origin);
  // 1000 rows in one second: a report every millisecond.
  for (int row = 1; row <= 1000; ++row) monitor.pluginProgress(row, 1000, origin + milliseconds(row));
  monitor.ended(true);
  // The start, one report per full 33 ms at most, and the end.
  ASSERT_GE(recorder.reports.size(), 2u + 25u);
  // 1000 / 33 is 30 in whole numbers, so at most 32 reports. The lower bound of 27 catches a
  // monitor that drops too many.
  EXPECT_LE(recorder.reports.size(), 2u + 1000u / 33u);
  for (size_t i = 1; i < recorder.reports.size(); ++i)
    EXPECT_LE(recorder.reports[i - 1].done, recorder.reports[i].done);
  EXPECT_EQ(recorder.reports.back(), (Report{"Rows", 1000, 1000}));
}

TEST(RunMonitor, FiguresOutsideTheirTotalAreClampedAndUnusableOnesDropped) {
  struct Case {
    int done, total;
    bool delivered;
    int shownDone;
  };
  const Case cases[] = {
      {5, 10, true, 5},    // ordinary
      {-3, 10, true, 0},   // below zero: nothing done yet
      {12, 10, true, 10},  // past the total: all done
      {1, 0, false, 0},    // no total: no percentage to show
      {1, -8, false, 0},   // a negative total
  };
  for (const Case& c : cases) {
    Recorder recorder;
    RunMonitor monitor(recorder.callbacks(), nullptr, "F");
    monitor.started(origin);
    // 100 ms is well past the interval, so a missing report means the figure was refused, not that
    // it came too soon.
    monitor.pluginProgress(c.done, c.total, origin + milliseconds(100));
    ASSERT_EQ(recorder.reports.size(), c.delivered ? 2u : 1u) << c.done << " of " << c.total;
    if (c.delivered) EXPECT_EQ(recorder.reports[1], (Report{"F", c.shownDone, c.total}));
    monitor.ended(true);
    // A refused figure must not replace the total either: the run then ends at 1 of 1, as if
    // nothing had been reported.
    const int total = c.delivered ? c.total : 1;
    EXPECT_EQ(recorder.reports.back(), (Report{"F", total, total}));
  }
}

TEST(RunMonitor, ARunThatDidNotCompleteEndsWhereItStoppedAndOnlyOnce) {
  Recorder recorder;
  RunMonitor monitor(recorder.callbacks(), nullptr, "F");
  monitor.started(origin);
  monitor.pluginProgress(3, 8, origin + milliseconds(50));
  // A run that did not complete repeats its last figure, 3 of 8, instead of jumping to 8 of 8.
  monitor.ended(false);
  monitor.ended(true);  // the host's own end of the run, after the run's outcome was reported
  EXPECT_EQ(recorder.reports, (std::vector<Report>{{"F", 0, 1}, {"F", 3, 8}, {"F", 3, 8}}));

  Recorder silent;
  RunMonitor quiet(silent.callbacks(), nullptr, "Q");
  quiet.started(origin);
  quiet.ended(false);
  EXPECT_EQ(silent.reports, (std::vector<Report>{{"Q", 0, 1}, {"Q", 0, 1}}));
}

TEST(RunMonitor, TheSameFigureTwiceIsReportedOnce) {
  Recorder recorder;
  RunMonitor monitor(recorder.callbacks(), nullptr, "F");
  monitor.started(origin);
  monitor.pluginProgress(3, 9, origin + milliseconds(50));
  monitor.pluginProgress(3, 9, origin + milliseconds(100));
  // Only the last delivered figure counts as a repeat, so 0 of 1 goes through after 3 of 9. The
  // three reports are the start, 3 of 9 and 0 of 1.
  monitor.pluginProgress(0, 1, origin + milliseconds(150));  // what the start report said
  EXPECT_EQ(recorder.reports.size(), 3u);
}

TEST(RunMonitor, TheAbortCallbackIsAskedUntilItSaysStopThenNeverAgain) {
  Recorder recorder;
  recorder.stopAtQuestion = 3;
  RunMonitor monitor(recorder.callbacks(), nullptr, "F");
  EXPECT_FALSE(monitor.pluginTestsAbort());
  EXPECT_FALSE(monitor.pluginTestsAbort());
  EXPECT_FALSE(monitor.stopRequested());  // the flag is down; the callback is not asked here
  EXPECT_TRUE(monitor.pluginTestsAbort());
  // A fourth question would be answered 0, so a true result here must come from the monitor's own
  // latch.
  EXPECT_TRUE(monitor.pluginTestsAbort());
  EXPECT_TRUE(monitor.stopRequested());
  EXPECT_TRUE(monitor.cancelled());
  EXPECT_EQ(recorder.abortQuestions, 3);
}

TEST(RunMonitor, TheFlagStopsTheRunWithoutAskingTheCallbackAndStaysLatched) {
  Recorder recorder;
  std::atomic<bool> flag{false};
  RunMonitor monitor(recorder.callbacks(), &flag, "F");
  EXPECT_FALSE(monitor.stopRequested());
  flag = true;
  // This is the only call made while the flag is up, so it has to latch the stop itself.
  EXPECT_TRUE(monitor.stopRequested());
  flag = false;  // lowered again: the run is cancelled all the same
  EXPECT_TRUE(monitor.pluginTestsAbort());
  EXPECT_EQ(recorder.abortQuestions, 0);
}

TEST(RunMonitor, NoCallbacksMeanNoReportsAndNoStop) {
  RunMonitor monitor(RunCallbacks{}, nullptr, "F");
  monitor.started(origin);
  monitor.pluginProgress(1, 2, origin + milliseconds(100));
  monitor.ended(true);
  EXPECT_FALSE(monitor.pluginTestsAbort());
  EXPECT_FALSE(monitor.cancelled());
}

// The watchdog's measure: the time since the last sign of life, which every report, abort test
// and stop check (a tile request) renews, as the plug-in's shown dialog does through alive().
TEST(RunMonitor, SilenceIsTheTimeSinceTheLastSignOfLife) {
  Recorder recorder;
  RunMonitor monitor(recorder.callbacks(), nullptr, "F");
  const auto start = RunMonitor::Clock::now();
  monitor.started(start);
  EXPECT_EQ(monitor.silentFor(start + milliseconds(700)), milliseconds(700));
  monitor.pluginProgress(1, 4, start + milliseconds(500));
  EXPECT_EQ(monitor.silentFor(start + milliseconds(700)), milliseconds(200));
  monitor.alive(start + milliseconds(650));
  EXPECT_EQ(monitor.silentFor(start + milliseconds(700)), milliseconds(50));
  // A figure the plug-in repeats, or one without a total, is a sign of life all the same.
  monitor.pluginProgress(1, 0, start + milliseconds(900));
  EXPECT_EQ(monitor.silentFor(start + milliseconds(900)), milliseconds(0));
  // Before the last sign (a clock read on another thread a moment earlier): no silence.
  EXPECT_EQ(monitor.silentFor(start), milliseconds(0));
  // The abort test and the tile requests' stop check read the clock themselves.
  monitor.alive(start);
  monitor.pluginTestsAbort();
  EXPECT_LT(monitor.silentFor(RunMonitor::Clock::now()), milliseconds(1000));
}

// In a worker the same signs are counted in the block the library reads: each raises the count,
// a report dropped for coming too soon or lacking a total too, as in the silence above.
TEST(RunMonitor, EachSignOfLifeRaisesTheSharedCount) {
  Recorder recorder;
  RunMonitor monitor(recorder.callbacks(), nullptr, "F");
  std::atomic<uint32_t> signs{0};
  monitor.countSignsIn(&signs);
  const auto start = RunMonitor::Clock::now();
  monitor.started(start);
  EXPECT_EQ(signs.load(), 1u);
  monitor.pluginProgress(1, 4, start + milliseconds(1));  // too soon after the start: not delivered
  monitor.pluginProgress(1, 0, start + milliseconds(2));  // no total
  EXPECT_EQ(signs.load(), 3u);
  EXPECT_EQ(recorder.reports.size(), 1u);
  monitor.stopRequested();
  monitor.pluginTestsAbort();
  monitor.alive(start);
  EXPECT_EQ(signs.load(), 6u);
  monitor.countSignsIn(nullptr);
  monitor.alive(start);
  EXPECT_EQ(signs.load(), 6u);
}

}  // namespace

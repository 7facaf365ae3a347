// The progress callback: the reports a run gives for each way a plug-in uses the progress
// procedure, the filter they name, and the spacing of reports from a plug-in that reports often.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <vector>

#include "ProgressSupport.h"

namespace {

using progress::Host;
using progress::Image;
using progress::Report;

// Reports every row, with each strip taking longer than the host's spacing of reports: every
// figure of the plug-in reaches the application, between the start and the end.
std::vector<Report> everyRow(const char* filter, int rows) {
  std::vector<Report> expected{{filter, 0, 1}};
  for (int row = 1; row <= rows; ++row) expected.push_back({filter, row, rows});
  expected.push_back({filter, rows, rows});
  return expected;
}

TEST(Progress, EachWayOfReportingGivesItsSequenceBetweenStartAndEnd) {
  struct Case {
    const char* filter;
    bool reportsRows;
  };
  const Case cases[] = {
      {"Reports Progress", true},  // progress per strip, from continue
      // the same from a thread the plug-in starts: the host finds the run from any thread
      {"Reports From Its Thread", true},
      {"Advances Itself", true},  // progress per strip, from start, which walks the strips
      {"Tests Abort", false},     // abort tests only: start and end
      {"Calls Neither", false},   // neither: start and end
  };
  constexpr int rows = 5;
  progress::setStripDelay(40);
  for (const Case& c : cases) {
    Host host;
    host.select(c.filter);
    Image image(rows);
    ASSERT_TRUE(host.run(image)) << c.filter;
    EXPECT_TRUE(image.inverted()) << c.filter;
    const std::vector<Report> expected =
        c.reportsRows ? everyRow(c.filter, rows) : std::vector<Report>{{c.filter, 0, 1}, {c.filter, 1, 1}};
    EXPECT_EQ(host.reports, expected) << c.filter << ": " << progress::describe(host.reports);
  }
  progress::setStripDelay(0);
}

TEST(Progress, APluginReportingEveryFewMicrosecondsIsHeardAtMostAboutThirtyTimesASecond) {
  Host host;
  host.select("Reports Progress");
  Image image(3000);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.run(image));
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_TRUE(image.inverted());
  // The start, the end, and one report per full 33 ms of the run at most.
  const size_t allowed = 2 + static_cast<size_t>(elapsed.count() / 33) + 1;
  EXPECT_LE(host.reports.size(), allowed) << elapsed.count() << " ms: " << progress::describe(host.reports);
  ASSERT_GE(host.reports.size(), 2u);
  EXPECT_EQ(host.reports.front(), (Report{"Reports Progress", 0, 1}));
  EXPECT_EQ(host.reports.back(), (Report{"Reports Progress", 3000, 3000}));
  for (size_t i = 1; i < host.reports.size(); ++i) {
    EXPECT_LE(host.reports[i].done, host.reports[i].total);
    if (i > 1) {
      EXPECT_GE(host.reports[i].done, host.reports[i - 1].done);
    }
  }
}

TEST(Progress, ARefusedRunReportsNothingAndARepeatedRunReportsAgain) {
  Host host;
  host.select("Calls Neither");
  Image image(2);
  filterhost_image wrongSize = image.view;
  wrongSize.byteCount -= 1;  // refused before any plug-in code runs
  EXPECT_EQ(filterhost_reapply(host.handle(), &wrongSize), 0);
  EXPECT_TRUE(host.reports.empty()) << progress::describe(host.reports);

  host.select("Calls Neither");
  ASSERT_TRUE(host.run(image));
  ASSERT_TRUE(host.run(image));
  EXPECT_TRUE(image.untouched());  // inverted twice
  EXPECT_EQ(host.reports,
            (std::vector<Report>{
                {"Calls Neither", 0, 1}, {"Calls Neither", 1, 1}, {"Calls Neither", 0, 1}, {"Calls Neither", 1, 1}}));
}

TEST(Progress, TheCallbackCanBeRemovedAndAClonedHostReportsToTheSameCallback) {
  Host host;
  host.select("Calls Neither");
  filterhost_host* clone = filterhost_clone(host.handle());
  Image image(2);
  ASSERT_EQ(filterhost_reapply(clone, &image.view), 1);
  EXPECT_EQ(host.reports.size(), 2u);
  filterhost_set_progress_callback(host.handle(), nullptr, nullptr);
  ASSERT_TRUE(host.run(image));
  EXPECT_EQ(host.reports.size(), 2u);
  filterhost_destroy(clone);
}

}  // namespace

// About boxes go where the filter runs: with the host's filters out of process, and always for a
// 32-bit module, the about call is made in the worker. The box is owned by the window passed in,
// a filter without one says so, and an About box that crashes takes only the worker with it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "AboutSupport.h"
#include "support/DialogWatch.h"
#include "support/TestSupport.h"
#include "filterhost/filterhost_c.h"

namespace {

// Drives the about calls through the C interface and checks the return code, the windows a watcher
// saw and what the catalog then says about the filter. SetUp chooses isolation before it loads the
// fixtures and clears the log last; a test then looks its filter up by name. The log belongs to
// this process's copy of the module, so a count of zero there shows that the call was not made
// here. The 32-bit test builds its own host and leaves isolation unset.
class AboutInWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    filterhost_set_isolation(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
    filterhost_unload_filters(host);
    filterhost_load_filters(host, about::fixtureFolder().c_str());
    about::clearFixtureLog();
  }
  void TearDown() override {
    filterhost_unload_filters(host);
    filterhost_destroy(host);
  }
  int index(const char* name) {
    const int found = about::indexOf(host, name);
    // A missing name fails the test but does not stop it, so the caller goes on with -1.
    EXPECT_GE(found, 0) << name;
    return found;
  }

  // GoogleTest constructs the fixture anew for each test, so the host exists before SetUp and no
  // catalog carries over.
  filterhost_host* host = filterhost_create();
  dialogs::OwnerWindow application;
};

TEST_F(AboutInWorker, TheBoxOpensInTheWorkerOwnedByTheWindowPassedIn) {
  const int hasAbout = index("Has About");
  // The watch must be running before the call, which is modal and returns only once the box is
  // answered.
  dialogs::DialogWatch watch(IDOK);
  EXPECT_EQ(filterhost_show_about(host, hasAbout, application.handle()), FILTERHOST_ABOUT_SHOWN)
      << filterhost_last_error(host);
  const std::vector<dialogs::SeenDialog> seen = watch.finish();
  ASSERT_EQ(seen.size(), 1u) << dialogs::titles(seen);
  EXPECT_EQ(seen[0].title, "About Fixture");
  EXPECT_EQ(seen[0].owner, application.handle());
  EXPECT_EQ(filterhost_filter_has_about_at(host, hasAbout), 1);
  // A modal box disables its owner while open; the window must be usable again afterwards.
  EXPECT_TRUE(IsWindowEnabled(application.handle()));
  EXPECT_EQ(about::fixtureLog().aboutCalls, 0) << "this process's copy of the module was not called";
}

TEST_F(AboutInWorker, AFilterWithoutOneSaysSo) {
  const int noAbout = index("No About");
  dialogs::DialogWatch watch(IDOK);
  EXPECT_EQ(filterhost_show_about(host, noAbout, application.handle()), FILTERHOST_ABOUT_NONE);
  EXPECT_EQ(filterhost_last_result(host), FILTERHOST_OK);
  // FILTERHOST_ABOUT_NONE is an answer and not an error, so the last result stays OK and no window
  // appears.
  EXPECT_TRUE(watch.finish().empty());
  EXPECT_EQ(filterhost_filter_has_about_at(host, noAbout), 0);
}

TEST_F(AboutInWorker, ACrashTakesOnlyTheWorkerAndIsReported) {
  EXPECT_EQ(filterhost_show_about(host, index("Faulting About"), application.handle()), FILTERHOST_ABOUT_FAULT);
  EXPECT_EQ(filterhost_last_result(host), FILTERHOST_PLUGIN_FAULT);
  const std::string report = filterhost_last_error(host);
  EXPECT_NE(report.find("'Faulting About' crashed"), std::string::npos) << report;
  EXPECT_NE(report.find("AboutFixtures.8bf"), std::string::npos) << report;
  EXPECT_EQ(about::fixtureLog().aboutCalls, 0) << "the crash was in the worker's copy";
  // A crash settles neither 1 nor 0, so the answer stays unknown.
  EXPECT_EQ(filterhost_filter_has_about_at(host, index("Faulting About")), FILTERHOST_ABOUT_UNKNOWN);
  // A fresh worker serves the next calls.
  EXPECT_EQ(filterhost_show_about(host, index("No About"), application.handle()), FILTERHOST_ABOUT_NONE);
  unsigned char pixels[6] = {0, 10, 20, 30, 40, 50};
  filterhost_image image{6, 1, 2, pixels};
  ASSERT_EQ(filterhost_select_filter(host, index("No About")), 1);
  ASSERT_EQ(filterhost_reapply(host, &image), 1) << filterhost_last_error(host);
  // Byte 1 went in as 10 and comes out as 255 - 10 = 245, which proves that the filter ran.
  EXPECT_EQ(pixels[1], 245);
}

TEST(AboutThirtyTwoBit, FilterFoundrysAboutBoxShowsFromTheThirtyTwoBitWorker) {
  FILTERHOST_REQUIRE_PEERS(32);
  const std::string folder = testsupport::peersFolder(32);
  filterhost_host* host = filterhost_create();  // in process: a 32-bit module goes to its worker anyway
  filterhost_load_filters(host, folder.c_str());
  int foundry = -1;
  for (int i = 0; i < filterhost_filter_count(host) && foundry < 0; ++i) {
    // The name alone does not decide: the entry must also be 32-bit, and the search stops at the
    // first match.
    if (std::string(filterhost_filter_name_at(host, i)) == "Filter Foundry..." &&
        filterhost_filter_address_bits_at(host, i) == 32) {
      foundry = i;
    }
  }
  ASSERT_GE(foundry, 0);
  dialogs::OwnerWindow application;
  dialogs::DialogWatch watch(IDOK);
  EXPECT_EQ(filterhost_show_about(host, foundry, application.handle()), FILTERHOST_ABOUT_SHOWN)
      << filterhost_last_error(host);
  const std::vector<dialogs::SeenDialog> seen = watch.finish();
  ASSERT_EQ(seen.size(), 1u) << dialogs::titles(seen);
  EXPECT_EQ(seen[0].owner, application.handle()) << seen[0].title;
  EXPECT_EQ(filterhost_filter_has_about_at(host, foundry), 1);
  filterhost_destroy(host);
}

}  // namespace

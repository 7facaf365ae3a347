// About boxes through both interfaces: the fixture's own About dialog opens owned by the window
// passed in and closes again; a filter without one says so; a crash in the about call is caught;
// and the catalog tells which filters have one once they have been asked.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "AboutSupport.h"
#include "support/DialogWatch.h"
#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"

namespace {

// Drives the about call of fixture filters and compares four things: the returned code, the
// windows a watcher saw, the fixture's own log and the catalog's answer. Each test gets a new host
// and a visible application window, and SetUp reloads the catalog and clears the log. A test finds
// its filter by name and passes the index to the about call, with a watcher already running where
// a dialog must be answered.
class About : public ::testing::Test {
 protected:
  void SetUp() override {
    // The catalog outlives host objects, so it is emptied first; the tests expect the about answer
    // to be unknown until a filter has been asked.
    filterhost_unload_filters(host);
    filterhost_load_filters(host, about::fixtureFolder().c_str());
    // Cleared after loading, so that the counts cover only calls made by the test body.
    about::clearFixtureLog();
  }
  void TearDown() override {
    // Destroying the host would leave the catalog loaded, so the unload comes first, while the
    // handle is still valid.
    filterhost_unload_filters(host);
    filterhost_destroy(host);
  }
  int index(const char* name) {
    // A missing name records a failure but the negative index is still returned, because ASSERT
    // cannot be used in a function that returns a value.
    const int found = about::indexOf(host, name);
    EXPECT_GE(found, 0) << name;
    return found;
  }

  filterhost_host* host = filterhost_create();
  dialogs::OwnerWindow application;
};

TEST_F(About, TheFixturesOwnAboutBoxOpensOwnedByTheWindowPassedInAndCloses) {
  const int hasAbout = index("Has About");
  EXPECT_EQ(filterhost_filter_has_about_at(host, hasAbout), FILTERHOST_ABOUT_UNKNOWN);
  // Started before the about call, which blocks this thread until the dialog has been answered.
  dialogs::DialogWatch watch(IDOK);
  EXPECT_EQ(filterhost_show_about(host, hasAbout, application.handle()), FILTERHOST_ABOUT_SHOWN);
  const std::vector<dialogs::SeenDialog> seen = watch.finish();
  ASSERT_EQ(seen.size(), 1u) << dialogs::titles(seen);
  EXPECT_EQ(seen[0].title, "About Fixture");
  EXPECT_EQ(seen[0].owner, application.handle());
  EXPECT_TRUE(seen[0].ownerDisabled) << "modal over the application's window";
  const AboutFixtureLog& log = about::fixtureLog();
  EXPECT_EQ(log.aboutCalls, 1);
  EXPECT_EQ(log.aboutOwner, reinterpret_cast<intptr_t>(application.handle()));
  EXPECT_NE(log.aboutBasicSuite, nullptr);
  EXPECT_EQ(log.aboutDataWord, 0);
  EXPECT_EQ(log.dialogResult, IDOK);
  EXPECT_EQ(filterhost_filter_has_about_at(host, hasAbout), 1);
  EXPECT_TRUE(IsWindowEnabled(application.handle())) << "the application's window is enabled again";
}

TEST_F(About, AFilterWithoutAnAboutBoxReportsThatAndTheCatalogRemembers) {
  const int noAbout = index("No About");
  dialogs::DialogWatch watch(IDOK);
  EXPECT_EQ(filterhost_show_about(host, noAbout, application.handle()), FILTERHOST_ABOUT_NONE);
  EXPECT_EQ(filterhost_last_result(host), FILTERHOST_OK);
  EXPECT_TRUE(watch.finish().empty());
  // The plug-in was called all the same: that it has no box is learnt by asking it.
  EXPECT_EQ(about::fixtureLog().aboutCalls, 1);
  EXPECT_EQ(filterhost_filter_has_about_at(host, noAbout), 0);
  // Answers are kept per filter, so asking one leaves the other unknown.
  EXPECT_EQ(filterhost_filter_has_about_at(host, index("Has About")), FILTERHOST_ABOUT_UNKNOWN);
}

TEST_F(About, ACrashInTheAboutCallIsCaughtAndTheHostGoesOn) {
  EXPECT_EQ(filterhost_show_about(host, index("Faulting About"), application.handle()), FILTERHOST_ABOUT_FAULT);
  EXPECT_EQ(filterhost_last_result(host), FILTERHOST_PLUGIN_FAULT);
  const std::string report = filterhost_last_error(host);
  EXPECT_NE(report.find("'Faulting About' crashed"), std::string::npos) << report;
  EXPECT_NE(report.find("AboutFixtures.8bf"), std::string::npos) << report;
  EXPECT_EQ(about::fixtureLog().aboutCalls, 1);
  // A crash settles nothing, so the answer stays unknown rather than becoming 0 or 1.
  EXPECT_EQ(filterhost_filter_has_about_at(host, index("Faulting About")), FILTERHOST_ABOUT_UNKNOWN);
  // The same host still applies a filter.
  unsigned char pixels[6] = {0, 10, 20, 30, 40, 50};
  // Six bytes: one row of two pixels with three bytes each.
  filterhost_image image{6, 1, 2, pixels};
  ASSERT_EQ(filterhost_select_filter(host, index("No About")), 1);
  ASSERT_EQ(filterhost_reapply(host, &image), 1);
  // The filter inverts: 255 - 10 = 245.
  EXPECT_EQ(pixels[1], 245);
}

TEST_F(About, IndexesOutsideTheCatalogAreRefused) {
  // Just below the first index, just past the last, and far beyond it.
  for (int bad : {-1, filterhost_filter_count(host), 1 << 30}) {
    EXPECT_EQ(filterhost_show_about(host, bad, application.handle()), FILTERHOST_ABOUT_NO_FILTER) << bad;
    EXPECT_EQ(filterhost_filter_has_about_at(host, bad), FILTERHOST_ABOUT_UNKNOWN) << bad;
  }
  EXPECT_EQ(filterhost_show_about(nullptr, 0, nullptr), FILTERHOST_ABOUT_NO_FILTER);
  EXPECT_EQ(about::fixtureLog().aboutCalls, 0);
}

TEST_F(About, ThroughTheCxxInterface) {
  FilterHost* cxx = getFilterHost();
  // The index found through the C host also serves the C++ object, as both use the same catalog.
  const int hasAbout = index("Has About");
  {
    dialogs::DialogWatch watch(IDOK);
    EXPECT_EQ(cxx->showAbout(hasAbout, application.handle()), aboutShown);
    const std::vector<dialogs::SeenDialog> seen = watch.finish();
    ASSERT_EQ(seen.size(), 1u) << dialogs::titles(seen);
    EXPECT_EQ(seen[0].title, "About Fixture");
    EXPECT_EQ(seen[0].owner, application.handle());
  }
  EXPECT_EQ(cxx->showAbout(index("No About"), application.handle()), aboutNone);
  EXPECT_EQ(cxx->showAbout(-1, application.handle()), aboutFailedNoFilter);
  // One call each for the first two filters; index -1 reached no plug-in.
  EXPECT_EQ(about::fixtureLog().aboutCalls, 2);
  delete cxx;
}

}  // namespace

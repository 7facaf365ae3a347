// Owner windows: every call that can show a plug-in's window hands the plug-in the window the
// application passed in, and the plug-in's dialog is owned by it; the calls without an owner
// give the foreground window as before. With the sample Colour Balance, a fixture that asks in
// every parameters call (also while saved settings are restored), and Filter Foundry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "AboutSupport.h"
#include "support/DialogWatch.h"
#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

using dialogs::SeenDialog;

// A folder of the build of that address size (the 32-bit modules come from the worker's sub-build).
std::string buildFolder(int addressBits, const char* folder) {
  const std::string bin = testsupport::binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + (addressBits == 32 ? "\\worker32\\" : "\\") + folder;
}
std::string samplesFolder(int addressBits = 64) { return buildFolder(addressBits, "plugins"); }

// The real plug-ins beside the checkout, when they are there.
std::string peersFolder() { return testsupport::peersFolder(64); }
bool havePeers() {
  return GetFileAttributesA((peersFolder() + "/FilterFoundry64.8bf").c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct Image {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(4 * 4 * 3, 100);
  filterhost_image view{48, 4, 4, bytes.data()};
};

// A saved state naming a filter, with no parameter bytes, under a key no restore used before.
std::vector<unsigned char> stateNaming(const std::string& name) {
  static uint32_t key = 0x5A000000;
  std::vector<unsigned char> blob;
  auto put32 = [&blob](uint32_t value) {
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  put32(static_cast<uint32_t>(4 + 4 + 5 + 4 + name.size() + 1 + 4));
  put32(0);
  put32(1);
  blob.push_back(0);
  put32(static_cast<uint32_t>(name.size() + 1));
  blob.insert(blob.end(), name.begin(), name.end());
  blob.push_back(0);
  put32(++key);
  return blob;
}

class OwnerWindows : public ::testing::Test {
 protected:
  void load(const std::string& folder) {
    filterhost_unload_filters(host);
    filterhost_load_filters(host, folder.c_str());
    about::clearFixtureLog();
  }
  void TearDown() override {
    filterhost_unload_filters(host);
    filterhost_destroy(host);
  }
  void select(const char* name) {
    const int index = about::indexOf(host, name);
    ASSERT_GE(index, 0) << name;
    ASSERT_EQ(filterhost_select_filter(host, index), 1);
  }
  // The one plug-in window seen (the "Select Filter" dialog aside) and its owner.
  static HWND ownerOfPluginWindow(const std::vector<SeenDialog>& seen, const char* title) {
    for (const SeenDialog& window : seen) {
      if (window.title == "Select Filter") continue;
      EXPECT_EQ(window.title.rfind(title, 0), 0u) << dialogs::titles(seen);
      return window.owner;
    }
    ADD_FAILURE() << "no plug-in window among " << dialogs::titles(seen);
    return nullptr;
  }

  filterhost_host* host = filterhost_create();
  dialogs::OwnerWindow application;
};

TEST_F(OwnerWindows, ColourBalanceIsOwnedByTheWindowOfSelectAndApplyAndOfReapplyWithOwner) {
  load(samplesFolder());
  {
    Image image;
    dialogs::DialogWatch watch(IDOK, "Colour Balance...");
    EXPECT_EQ(filterhost_select_and_apply(host, &image.view, application.handle()), 1);
    const std::vector<SeenDialog> seen = watch.finish();
    ASSERT_EQ(seen.size(), 2u) << dialogs::titles(seen);
    EXPECT_EQ(seen[0].owner, application.handle()) << "the Select Filter dialog";
    EXPECT_EQ(ownerOfPluginWindow(seen, "Colour Balance"), application.handle());
    EXPECT_TRUE(seen[1].ownerDisabled);
  }
  {
    select("Colour Balance...");  // a fresh instance: its first run asks for settings
    Image image;
    dialogs::DialogWatch watch(IDOK);
    EXPECT_EQ(filterhost_reapply_with_owner(host, &image.view, application.handle()), 1);
    EXPECT_EQ(ownerOfPluginWindow(watch.finish(), "Colour Balance"), application.handle());
  }
}

// A restore calls no plug-in code, so a filter that asks in its parameters selector shows nothing
// while its state is restored, with or without an owner, nor in the run that replays it; a fresh
// choice of it asks again, owned by the window of the run.
TEST_F(OwnerWindows, ARestoreShowsNoDialogAndAFreshChoiceAsksOwnedByItsRun) {
  load(about::fixtureFolder());
  for (const bool withOwner : {true, false}) {
    SCOPED_TRACE(withOwner);
    dialogs::DialogWatch watch(IDOK);
    const std::vector<unsigned char> blob = stateNaming("Asks Always");
    EXPECT_EQ(withOwner ? filterhost_set_state_with_owner(host, blob.data(), application.handle())
                        : filterhost_set_state(host, blob.data()),
              0);
    Image image;
    EXPECT_EQ(filterhost_reapply_with_owner(host, &image.view, application.handle()), 1);
    const std::vector<SeenDialog> seen = watch.finish();
    for (const SeenDialog& window : seen) EXPECT_NE(window.title.rfind("Fixture Settings", 0), 0u);
  }
  {
    select("Asks Always");
    Image image;
    dialogs::DialogWatch watch(IDOK);
    EXPECT_EQ(filterhost_reapply_with_owner(host, &image.view, application.handle()), 1);
    EXPECT_EQ(ownerOfPluginWindow(watch.finish(), "Fixture Settings"), application.handle());
  }
}

// Out of process the plug-in's dialog comes up in the worker, owned by the application's window
// all the same (and disabling it, as a modal dialog does): the sample Colour Balance in the
// 64-bit worker and, built for 32-bit, in the 32-bit one.
TEST_F(OwnerWindows, InAWorkerThePluginsDialogIsOwnedByTheWindowPassedIn) {
  for (const int addressBits : {64, 32}) {
    SCOPED_TRACE(addressBits);
    const std::string folder = samplesFolder(addressBits);
    if (GetFileAttributesA((folder + "\\ColourBalance.8bf").c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    filterhost_set_isolation(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
    load(folder);
    {
      Image image;
      dialogs::DialogWatch watch(IDOK, "Colour Balance...");
      EXPECT_EQ(filterhost_select_and_apply(host, &image.view, application.handle()), 1) << filterhost_last_error(host);
      const std::vector<SeenDialog> seen = watch.finish();
      ASSERT_EQ(seen.size(), 2u) << dialogs::titles(seen);
      EXPECT_EQ(ownerOfPluginWindow(seen, "Colour Balance"), application.handle());
      EXPECT_TRUE(seen[1].ownerDisabled);
    }
    {
      select("Colour Balance...");  // a fresh instance: its first run asks for settings
      Image image;
      dialogs::DialogWatch watch(IDOK);
      EXPECT_EQ(filterhost_reapply_with_owner(host, &image.view, application.handle()), 1)
          << filterhost_last_error(host);
      const std::vector<SeenDialog> seen = watch.finish();
      EXPECT_EQ(ownerOfPluginWindow(seen, "Colour Balance"), application.handle());
      ASSERT_FALSE(seen.empty());
      EXPECT_TRUE(seen.back().ownerDisabled);
    }
    EXPECT_TRUE(IsWindowEnabled(application.handle())) << "the application's window is enabled again";
  }
}

// A worker that ends while its plug-in's dialog is up never lets the dialog enable its owner
// again: the library does. The fixture ends its process from inside its modal dialog, with exit
// code 9 when it found the application's window disabled.
TEST_F(OwnerWindows, AWorkerEndingInItsDialogLeavesTheApplicationsWindowEnabled) {
  for (const int addressBits : {64, 32}) {
    SCOPED_TRACE(addressBits);
    const std::string folder = buildFolder(addressBits, "fixtures\\isolation");
    if (GetFileAttributesA((folder + "\\isolation_hostile.8bf").c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    filterhost_set_isolation(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
    load(folder);
    select("Exits In Its Dialog");
    Image image;
    const Image original;
    EXPECT_EQ(filterhost_reapply_with_owner(host, &image.view, application.handle()), 0);
    EXPECT_EQ(filterhost_last_result(host), FILTERHOST_WORKER_FAILED) << filterhost_last_error(host);
    EXPECT_NE(std::string(filterhost_last_error(host)).find("exited (exit code 9)"), std::string::npos)
        << filterhost_last_error(host);
    EXPECT_EQ(image.bytes, original.bytes);
    EXPECT_TRUE(IsWindowEnabled(application.handle()));
    // The next run gets a fresh worker.
    select("Copy Through");
    EXPECT_EQ(filterhost_reapply_with_owner(host, &image.view, application.handle()), 1) << filterhost_last_error(host);
  }
}

TEST_F(OwnerWindows, TheCxxVariantsTakeTheirOwner) {
  load(about::fixtureFolder());
  FilterHost* cxx = getFilterHost();
  {
    // Restored without a dialog; its run replays the state, also without one.
    dialogs::DialogWatch watch(IDOK);
    EXPECT_EQ(cxx->setStateWithOwner(stateNaming("Asks Always").data(), application.handle()), 0);
    Image image;
    EXPECT_TRUE(cxx->reapplyWithOwner(reinterpret_cast<ImageBuffer*>(&image.view), application.handle()));
    for (const SeenDialog& window : watch.finish()) EXPECT_NE(window.title.rfind("Fixture Settings", 0), 0u);
  }
  delete cxx;
}

TEST_F(OwnerWindows, FilterFoundrysDialogAndAboutBoxAreOwnedByTheWindowPassedIn) {
  FILTERHOST_REQUIRE_PEERS(64);
  ASSERT_TRUE(havePeers()) << "no Filter Foundry in " << peersFolder();
  load(peersFolder());
  const int foundry = about::indexOf(host, "Filter Foundry...");
  ASSERT_GE(foundry, 0);
  {
    Image image;
    dialogs::DialogWatch watch(IDOK, "Filter Foundry...");
    filterhost_select_and_apply(host, &image.view, application.handle());
    EXPECT_EQ(ownerOfPluginWindow(watch.finish(), "Filter Foundry"), application.handle());
  }
  {
    select("Filter Foundry...");
    Image image;
    dialogs::DialogWatch watch(IDOK);
    filterhost_reapply_with_owner(host, &image.view, application.handle());
    EXPECT_EQ(ownerOfPluginWindow(watch.finish(), "Filter Foundry"), application.handle());
  }
  {
    // Filter Foundry takes the owner of its About box from the about record only while it has no
    // globals of its own in the process, that is before it has run; loaded afresh, it has none.
    load(peersFolder());
    dialogs::DialogWatch watch(IDOK);
    EXPECT_EQ(filterhost_show_about(host, foundry, application.handle()), FILTERHOST_ABOUT_SHOWN);
    const std::vector<SeenDialog> seen = watch.finish();
    ASSERT_EQ(seen.size(), 1u) << dialogs::titles(seen);
    EXPECT_EQ(seen[0].owner, application.handle()) << seen[0].title;
    EXPECT_EQ(filterhost_filter_has_about_at(host, foundry), 1);
  }
}

}  // namespace

// filterhost_select_and_apply through the C interface, with the "Select Filter" dialog answered
// from a second thread under Xvfb: a confirmed choice runs, a cancel changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "capi/capi_cases.h"
#include "support/DialogDriver.h"
#include "support/TestSupport.h"

namespace {

std::string samplePlugins() {
  const std::string bin = testsupport::binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\plugins";
}

TEST(CInterfaceDialog, ConfirmedChoiceIsApplied) {
  const unsigned long uiThread = GetCurrentThreadId();
  std::atomic<bool> chosen{false};
  const char* failure = nullptr;
  {
    dialogs::Driver driver([&] { chosen = dialogs::chooseInSelectionDialog(uiThread, "Invert"); });
    failure = capi_select_and_apply(samplePlugins().c_str(), 1);
  }
  EXPECT_TRUE(chosen);
  EXPECT_STREQ(nullptr, failure);
}

TEST(CInterfaceDialog, CancelChangesNothing) {
  const unsigned long uiThread = GetCurrentThreadId();
  std::atomic<bool> cancelled{false};
  const char* failure = nullptr;
  {
    dialogs::Driver driver([&] { cancelled = dialogs::cancelDialog(uiThread, "Select Filter"); });
    failure = capi_select_and_apply(samplePlugins().c_str(), 0);
  }
  EXPECT_TRUE(cancelled);
  EXPECT_STREQ(nullptr, failure);
}

}  // namespace

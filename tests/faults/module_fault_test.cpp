// A module that crashes in its DllMain: the scan reads it as data and never runs it; loading it
// for a run and releasing it at unloadFilters happen inside the host's guard, so the application
// goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "faults/fixtures/DllMainCrash.h"
#include "filterhost/filterhost_c.h"
#include "support/SharedLog.h"
#include "support/TestSupport.h"

namespace {

std::string folder() { return testsupport::fixtureFolder("faults-dllmain"); }

// Sets the moment for the module in this process and in a worker that started before.
struct CrashMoment {
  explicit CrashMoment(const char* moment) {
    SetEnvironmentVariableA("FILTERHOST_DLLMAIN_CRASH", moment);
    std::strncpy(setting()->moment, moment, sizeof setting()->moment - 1);
  }
  ~CrashMoment() {
    SetEnvironmentVariableA("FILTERHOST_DLLMAIN_CRASH", nullptr);
    std::memset(setting()->moment, 0, sizeof setting()->moment);
  }
  // Kept open for the whole program, so that the section outlives every worker's view of it.
  static SharedLog<CrashMomentSetting>& setting() {
    static SharedLog<CrashMomentSetting> shared("dllmain_crash.8bf");
    shared->governs = 1;
    return shared;
  }
};

TEST(ModuleFault, TheScanNeverRunsTheModule) {
  filterhost_host* host = filterhost_create();
  CrashMoment crash("attach");
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder().c_str());
  EXPECT_EQ(filterhost_filter_count(host), 1);
  EXPECT_EQ(GetModuleHandleA((folder() + "\\dllmain_crash.8bf").c_str()), nullptr);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

TEST(ModuleFault, ACrashWhileLoadingForARunFailsTheRun) {
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder().c_str());
  ASSERT_EQ(filterhost_filter_count(host), 1);
  ASSERT_EQ(filterhost_select_filter(host, 0), 1);
  unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  filterhost_image image{12, 2, 2, pixels};
  {
    CrashMoment crash("attach");
    EXPECT_EQ(filterhost_reapply(host, &image), 0);
    EXPECT_EQ(filterhost_last_result(host), FILTERHOST_NOT_FOUND) << filterhost_last_error(host);
  }
  EXPECT_EQ(pixels[0], 1);
  ASSERT_EQ(filterhost_select_filter(host, 0), 1);
  EXPECT_EQ(filterhost_reapply(host, &image), 1) << filterhost_last_error(host);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

TEST(ModuleFault, ACrashWhileReleasingLeavesTheApplicationRunning) {
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder().c_str());
  ASSERT_EQ(filterhost_select_filter(host, 0), 1);
  unsigned char pixels[12] = {};
  filterhost_image image{12, 2, 2, pixels};
  ASSERT_EQ(filterhost_reapply(host, &image), 1);
  {
    CrashMoment crash("detach");
    filterhost_unload_filters(host);
  }
  EXPECT_EQ(GetModuleHandleA((folder() + "\\dllmain_crash.8bf").c_str()), nullptr);
  EXPECT_EQ(filterhost_filters_loaded(host), 0);
  filterhost_load_filters(host, folder().c_str());
  EXPECT_EQ(filterhost_filter_count(host), 1);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

}  // namespace

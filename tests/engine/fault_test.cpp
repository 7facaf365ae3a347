// A fault inside a plug-in during a run is contained: the run fails with the fault reported, the
// caller's pixels stay as they were, the instance is quarantined, and the library goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run/PluginCall.h"
#include "engine/ProbeSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

class PlugInFault : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::loadCatalog(host.handle, probe::folder());
    probe::reset();
  }
  void TearDown() override { probe::setFaultSelector(0); }
  Host host;
};

TEST_F(PlugInFault, AFaultInAnySelectorFailsTheRunAndTheLibraryGoesOn) {
  // A hardware fault, and a C++ exception let out of the entry point.
  const struct {
    const char* filter;
    unsigned code;
    const char* kind;
  } kinds[] = {{"Faulting Invert", static_cast<unsigned>(EXCEPTION_ACCESS_VIOLATION), "access violation writing 0x0"},
               {"Throwing Invert", static_cast<unsigned>(pluginCppExceptionCode), "C++ exception"}};
  for (int run = 0; run < 10; ++run) {
    const auto& kind = kinds[run / 5];
    const int selector = run % 5 + 1;
    SCOPED_TRACE(kind.filter);
    SCOPED_TRACE(selector);
    Host fresh;
    ASSERT_TRUE(fresh.select(kind.filter));
    probe::setFaultSelector(selector);
    Image image(5, 3);
    const std::vector<unsigned char> original = image.bytes;
    EXPECT_FALSE(fresh.reapply(image));
    EXPECT_EQ(image.bytes, original);
    filterhost_error_info info{};
    ASSERT_EQ(filterhost_get_error_info(fresh.handle, &info), 1);
    EXPECT_EQ(info.result, FILTERHOST_PLUGIN_FAULT);
    EXPECT_EQ(info.exceptionCode, kind.code);
    EXPECT_EQ(info.selector, selector);
    const std::string text = filterhost_last_error(fresh.handle);
    EXPECT_NE(text.find(std::string("filter '") + kind.filter + "' crashed"), std::string::npos) << text;
    EXPECT_NE(text.find(kind.kind), std::string::npos) << text;
    EXPECT_NE(text.find("engine_probe.8bf"), std::string::npos) << text;

    // The instance is quarantined: held no more by the host, and never called again.
    probe::setFaultSelector(0);
    probe::reset();
    EXPECT_FALSE(fresh.reapply(image));
    EXPECT_EQ(probe::selectors(), "");
    EXPECT_EQ(image.bytes, original);

    // The same host applies another filter at once, fully.
    ASSERT_TRUE(fresh.select("Blockless Invert"));
    EXPECT_TRUE(fresh.reapply(image));
    EXPECT_EQ(image.bytes, probe::expectedOutput(5, 3, 5, 0xFF));
  }
}

TEST_F(PlugInFault, TheFaultAddressPointsIntoThePlugin) {
  ASSERT_TRUE(host.select("Faulting Invert"));
  probe::setFaultSelector(3);
  Image image(2, 2);
  ASSERT_FALSE(host.reapply(image));
  filterhost_error_info info{};
  ASSERT_EQ(filterhost_get_error_info(host.handle, &info), 1);
  const HMODULE module = GetModuleHandleA((probe::folder() + "\\engine_probe.8bf").c_str());
  ASSERT_NE(module, nullptr) << "a quarantined module stays loaded";
  EXPECT_STREQ(info.faultModule, "engine_probe.8bf");
  EXPECT_EQ(info.faultAddress, reinterpret_cast<uintptr_t>(module) + info.faultOffset);
  EXPECT_GT(info.faultOffset, 0u);
}

// Bytes held in busy blocks of every heap of the process, where a run's image copies live.
uint64_t busyHeapBytes() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  uint64_t busy = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return busy;
}

TEST_F(PlugInFault, AFaultLeavesNoImageCopiesBehind) {
  // Each run holds two image copies of 3 MB; a fault that skipped the clean-up would leave them
  // behind every time.
  constexpr int side = 1000;
  constexpr uint64_t oneCopy = uint64_t{side} * side * 3;
  Image image(side, side);
  for (int selector : {2, 4, 5}) {
    SCOPED_TRACE(selector);
    probe::setFaultSelector(selector);
    ASSERT_TRUE(host.select("Faulting Invert"));
    ASSERT_FALSE(host.reapply(image));  // the instance table and the probe's log settle
    probe::reset();
    const uint64_t before = busyHeapBytes();
    for (int run = 0; run < 4; ++run) {
      ASSERT_TRUE(host.select("Faulting Invert"));
      ASSERT_FALSE(host.reapply(image));
      ASSERT_EQ(filterhost_last_result(host.handle), FILTERHOST_PLUGIN_FAULT);
      probe::reset();
    }
    const uint64_t after = busyHeapBytes();
    EXPECT_LT(after, before + oneCopy) << "heap grew from " << before << " to " << after;
  }
}

}  // namespace

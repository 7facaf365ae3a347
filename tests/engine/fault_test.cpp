// A fault inside a plug-in passes out of a run to the application, after the run has released
// what it held: the next run works. The test catches the fault with the host's own guard.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/PluginCall.h"
#include "engine/ProbeSupport.h"

namespace {

using probe::Host;
using probe::Image;

struct ReapplyCall {
  filterhost_host* host;
  filterhost_image* image;
  int returned;
};

// Shaped like a plug-in entry so that the guard can call it; the data word carries the call.
void reapplyInside(int16_t, FilterRecord*, intptr_t* data, int16_t*) {
  auto* call = reinterpret_cast<ReapplyCall*>(*data);
  call->returned = filterhost_reapply(call->host, call->image);
}

PluginFault reapplyGuarded(const Host& host, Image& image, int* returned) {
  ReapplyCall call{host.handle, &image.view, -1};
  intptr_t data = reinterpret_cast<intptr_t>(&call);
  int16_t result = 0;
  const PluginFault fault = callPluginGuarded(reapplyInside, 0, nullptr, &data, &result);
  *returned = call.returned;
  return fault;
}

class PlugInFault : public ::testing::Test {
 protected:
  void SetUp() override {
    probe::loadCatalog(host.handle);
    probe::reset();
  }
  void TearDown() override { probe::setFaultSelector(0); }
  Host host;
};

TEST_F(PlugInFault, AFaultInAnySelectorReachesTheCallerAndTheNextRunWorks) {
  // A hardware fault, and a C++ exception let out of the entry point, which reaches the
  // application under the host's own code instead of ending the process.
  const struct {
    const char* filter;
    DWORD code;
  } kinds[] = {{"Faulting Invert", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
               {"Throwing Invert", pluginCppExceptionCode}};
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
    int returned = 0;
    const PluginFault fault = reapplyGuarded(fresh, image, &returned);
    EXPECT_EQ(fault.code, kind.code);
    EXPECT_EQ(returned, -1) << "reapply must not return past a fault";
    EXPECT_EQ(image.bytes, original);
    // The fields keep what they held when the fault was raised: the fresh instance stays.
    EXPECT_TRUE(fresh.fields().hasSelection);
    EXPECT_NE(fresh.fields().instanceId, -1);

    // The fault left no run in progress and no copies behind: the same instance runs again.
    probe::setFaultSelector(0);
    probe::reset();
    EXPECT_TRUE(fresh.reapply(image));
    EXPECT_EQ(image.bytes, probe::expectedOutput(5, 3, 5, 0xFF));
  }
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
  ASSERT_TRUE(host.select("Faulting Invert"));
  Image image(side, side);
  for (int selector : {2, 4, 5}) {
    SCOPED_TRACE(selector);
    probe::setFaultSelector(selector);
    int returned = 0;
    ASSERT_TRUE(reapplyGuarded(host, image, &returned).raised());  // the instance and its log settle
    probe::reset();
    const uint64_t before = busyHeapBytes();
    for (int run = 0; run < 4; ++run) {
      ASSERT_TRUE(reapplyGuarded(host, image, &returned).raised());
      probe::reset();
    }
    const uint64_t after = busyHeapBytes();
    EXPECT_LT(after, before + oneCopy) << "heap grew from " << before << " to " << after;
  }
}

TEST_F(PlugInFault, TheGuardLetsANormalReturnThrough) {
  ASSERT_TRUE(host.select("Blockless Invert"));
  Image image(2, 2);
  int returned = 0;
  const PluginFault fault = reapplyGuarded(host, image, &returned);
  EXPECT_FALSE(fault.raised());
  EXPECT_EQ(returned, 1);
}

}  // namespace

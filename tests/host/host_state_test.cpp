// What runs do to a host object's fields: new hosts, clones, failed reapplies, destruction,
// and the library's module handle that every host copies.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/ProbeSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

class HostState : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::loadCatalog(host.handle, probe::folder());
    probe::reset();
  }
  Host host;
};

TEST_F(HostState, ANewHostHoldsNothingAndRunsNothing) {
  EXPECT_STREQ(filterhost_filter_name(host.handle), "");
  Image image(3, 3);
  const std::vector<unsigned char> original = image.bytes;
  EXPECT_FALSE(host.reapply(image));
  EXPECT_EQ(image.bytes, original);
  EXPECT_EQ(probe::selectors(), "");
  unsigned char* blob = reinterpret_cast<unsigned char*>(1);
  int size = -1;
  filterhost_get_state(host.handle, &blob, &size);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(HostState, CloneCopiesTheWholeState) {
  FilterHostInternal& source = host.fields();
  source.state.select(3, "A Name");
  source.state.runSucceeded(7);
  Host copy(filterhost_clone(host.handle));
  const FilterHostInternal& cloned = copy.fields();
  EXPECT_EQ(cloned.state.instanceId(), 7);
  EXPECT_TRUE(cloned.state.hasSelection());
  EXPECT_EQ(cloned.state.selectedIndex(), 3);
  EXPECT_STREQ(cloned.state.filterName(), "A Name");
  EXPECT_EQ(&cloned.library, &source.library) << "every host object shares the library's state";
  EXPECT_EQ(cloned.moduleHandle, source.moduleHandle);
  EXPECT_NE(copy.handle, host.handle);
}

TEST_F(HostState, ACloneOfAnActiveHostRunsTheSameInstanceAndBlock) {
  probe::setBlockKey(0x2B);
  ASSERT_TRUE(host.select("Keyed Invert"));
  Image first(3, 3);
  ASSERT_TRUE(host.reapply(first));
  probe::setBlockKey(0x77);  // a fresh block would carry this key
  auto* copy = new Host(filterhost_clone(host.handle));
  EXPECT_EQ(copy->fields().state.instanceId(), host.fields().state.instanceId());

  probe::reset();
  Image image(3, 3);
  ASSERT_TRUE(copy->reapply(image));
  EXPECT_EQ(probe::selectors(), "2 3 4 4 5");
  EXPECT_EQ(image.bytes, probe::expectedOutput(3, 3, 3, 0x2B));

  // Destroying the clone unloads nothing: the original still runs its instance.
  delete copy;
  probe::reset();
  Image again(3, 3);
  ASSERT_TRUE(host.reapply(again));
  EXPECT_EQ(probe::selectors(), "2 3 4 4 5");
  EXPECT_EQ(again.bytes, probe::expectedOutput(3, 3, 3, 0x2B));
}

TEST_F(HostState, ARefusedReapplyLeavesTheChoiceAndInstanceAsTheyWere) {
  ASSERT_TRUE(host.select("Blockless Invert"));
  Image image(3, 3);
  ASSERT_TRUE(host.reapply(image));
  const int held = host.fields().state.instanceId();
  ASSERT_NE(held, -1);

  Image mismatched(3, 3);
  mismatched.view.byteCount -= 1;
  EXPECT_FALSE(host.reapply(mismatched));
  EXPECT_EQ(filterhost_last_result(host.handle), FILTERHOST_REFUSED_ARGUMENT);
  EXPECT_TRUE(host.fields().state.hasSelection());
  EXPECT_EQ(host.fields().state.instanceId(), held);

  probe::reset();
  Image good(3, 3);
  EXPECT_TRUE(host.reapply(good));
  EXPECT_EQ(probe::selectors(), "1 2 3 4 4 5");  // it keeps no block, so it is asked each time
}

TEST_F(HostState, AFailedFirstRunLeavesTheHostEmpty) {
  ASSERT_TRUE(host.select("Fail Prepare"));
  const int selected = host.fields().state.selectedIndex();
  Image image(3, 3);
  EXPECT_FALSE(host.reapply(image));
  EXPECT_EQ(filterhost_last_result(host.handle), FILTERHOST_PLUGIN_ERROR);
  EXPECT_EQ(host.fields().state.instanceId(), -1);
  EXPECT_FALSE(host.fields().state.hasSelection());
  EXPECT_EQ(host.fields().state.selectedIndex(), selected);
  probe::reset();
  EXPECT_FALSE(host.reapply(image));
  EXPECT_EQ(probe::selectors(), "");
}

TEST_F(HostState, DestroyingAHostLeavesTheSharedListsAlone) {
  ASSERT_TRUE(host.select("Blockless Invert"));
  Image image(3, 3);
  ASSERT_TRUE(host.reapply(image));
  const int count = filterhost_filter_count(host.handle);
  delete new Host(filterhost_clone(host.handle));
  EXPECT_EQ(filterhost_filters_loaded(host.handle), 1);
  EXPECT_EQ(filterhost_filter_count(host.handle), count);
  probe::reset();
  EXPECT_TRUE(host.reapply(image));
  EXPECT_EQ(probe::selectors(), "1 2 3 4 4 5");
}

TEST_F(HostState, EveryHostCarriesTheLibrarysModuleHandle) {
  HMODULE library = GetModuleHandleA("filterhost.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(host.fields().moduleHandle, library);
  // Thread attach and detach reach the entry point too; the handle stored stays the same.
  std::thread([] {}).join();
  Host later;
  EXPECT_EQ(later.fields().moduleHandle, library);
}

}  // namespace

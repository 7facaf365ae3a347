// Instance ids as host objects see them: never handed out twice, none held for a fresh load
// whose run fails, independent records for two loads of one filter, stale ids after unload.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/ProbeSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

class InstanceTable : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::loadCatalog(host.handle, probe::folder());
    probe::reset();
  }
  // Selects the filter on a host and runs it once; the id the host then holds.
  static int runOnce(const Host& on, const char* filter, bool expectSuccess = true) {
    EXPECT_TRUE(on.select(filter));
    Image image(3, 3);
    EXPECT_EQ(on.reapply(image), expectSuccess) << filter;
    return on.fields().state.instanceId();
  }
  Host host;
};

TEST_F(InstanceTable, IdsAreDistinctAndAFailedFreshLoadHoldsNone) {
  const int first = runOnce(host, "Blockless Invert");
  Host second;
  const int secondId = runOnce(second, "Blockless Invert");
  Host failing;
  EXPECT_EQ(runOnce(failing, "Fail Start", false), -1);
  Host third;
  const int thirdId = runOnce(third, "Keyed Invert");
  ASSERT_GE(first, 0);
  EXPECT_NE(secondId, first);
  EXPECT_NE(thirdId, first);
  EXPECT_NE(thirdId, secondId);
  // The earlier instances still answer under their ids, also after the failed one went.
  for (const Host* holder : {&host, &second}) {
    probe::reset();
    Image image(3, 3);
    EXPECT_TRUE(holder->reapply(image));
    EXPECT_EQ(probe::selectors(), "1 2 3 4 4 5");
  }
}

TEST_F(InstanceTable, IdsFromBeforeUnloadFiltersAreNotHandedOutAgain) {
  const int first = runOnce(host, "Blockless Invert");
  Host second;
  const int secondId = runOnce(second, "Blockless Invert");
  testsupport::loadCatalog(host.handle, probe::folder());
  for (int load = 0; load < 3; ++load) {
    Host fresh;
    const int freshId = runOnce(fresh, "Blockless Invert");
    ASSERT_NE(freshId, -1);
    EXPECT_NE(freshId, first);
    EXPECT_NE(freshId, secondId);
  }
}

TEST_F(InstanceTable, TwoLoadsOfOneFilterKeepTwoRecords) {
  probe::setBlockKey(0x21);
  runOnce(host, "Keyed Invert");
  Host other;
  probe::setBlockKey(0x42);
  runOnce(other, "Keyed Invert");
  probe::setBlockKey(0x63);
  const std::pair<const Host*, uint8_t> holders[] = {{&host, 0x21}, {&other, 0x42}};
  for (const auto& [on, key] : holders) {
    probe::reset();
    Image image(3, 3);
    ASSERT_TRUE(on->reapply(image));
    EXPECT_EQ(image.bytes, probe::expectedOutput(3, 3, 3, key));
    EXPECT_EQ(probe::selectors(), "2 3 4 4 5");
  }
}

TEST_F(InstanceTable, AStaleIdAfterUnloadFiltersRunsNothingInItsPlace) {
  ASSERT_EQ(runOnce(host, "Keyed Invert"), 0);
  testsupport::loadCatalog(host.handle, probe::folder());
  Host newcomer;
  ASSERT_NE(runOnce(newcomer, "Blockless Invert"), -1);
  probe::reset();
  Image image(3, 3);
  const std::vector<unsigned char> original = image.bytes;
  EXPECT_FALSE(host.reapply(image));
  EXPECT_EQ(probe::selectors(), "");
  EXPECT_EQ(image.bytes, original);
  EXPECT_TRUE(newcomer.reapply(image)) << "the newcomer's instance is unharmed";
}

}  // namespace

// The owner template: each handle it takes is given back exactly once, on every path (reset,
// move, release, destruction), and "none" is never given back.
#include "support/portable/UniqueHandle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<int> closed;

struct CountingTraits {
  using Value = int;
  static Value none() noexcept { return -1; }
  static void close(Value value) noexcept { closed.push_back(value); }
};
using Owner = support::UniqueHandle<CountingTraits>;

class UniqueHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, DestructionClosesTheHandleOnceAndNoneNever) {
  {
    Owner held(7);
    Owner empty;
    Owner alsoEmpty(-1);
    EXPECT_TRUE(held);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(alsoEmpty);
    EXPECT_EQ(held.get(), 7);
  }
  EXPECT_EQ(closed, std::vector<int>{7});
}

TEST_F(UniqueHandleTest, ResetClosesTheOldHandleAndTakesTheNew) {
  Owner owner(1);
  owner.reset(2);
  EXPECT_EQ(closed, std::vector<int>{1});
  owner.reset();
  EXPECT_EQ(closed, (std::vector<int>{1, 2}));
  EXPECT_FALSE(owner);
  owner.reset();  // nothing held: nothing closed
  EXPECT_EQ(closed.size(), 2u);
}

TEST_F(UniqueHandleTest, ReleaseHandsTheHandleOverWithoutClosingIt) {
  int handedOver = 0;
  {
    Owner owner(5);
    handedOver = owner.release();
    EXPECT_FALSE(owner);
  }
  EXPECT_EQ(handedOver, 5);
  EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueHandleTest, MovesCarryTheHandleAndCloseWhatTheTargetHeld) {
  {
    Owner first(3);
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 3);
    Owner third(4);
    third = std::move(second);  // 4 goes, 3 moves in
    EXPECT_EQ(closed, std::vector<int>{4});
    EXPECT_EQ(third.get(), 3);
    Owner& alias = third;
    third = std::move(alias);  // a move onto itself keeps the handle
    EXPECT_EQ(third.get(), 3);
    EXPECT_EQ(closed.size(), 1u);
  }
  EXPECT_EQ(closed, (std::vector<int>{4, 3}));
}

}  // namespace

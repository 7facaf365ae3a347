// FilterState, the C++ interface to saved states, from include/ alone: a state made and edited
// with a nested object, written, opened again, and through its preset back to the same blob.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filterhost/FilterHost.h"

namespace {

const unsigned keyText = 0x78707252;    // 'xprR'
const unsigned keyObject = 0x6B4F626A;  // 'kObj'
const unsigned keyInner = 0x69496E74;   // 'iInt'

std::vector<unsigned char> written(const FilterState& state) {
  unsigned char* blob = nullptr;
  int size = 0;
  EXPECT_EQ(FilterHostResult::ok, state.write(&blob, &size));
  std::vector<unsigned char> bytes(blob, blob + size);
  std::free(blob);
  return bytes;
}

TEST(FilterStateClass, EditedWrittenOpenedAndThroughItsPreset) {
  std::unique_ptr<FilterState> state(FilterState::create("Filter Foundry...", "FilterFoundry64.8bf"));
  ASSERT_TRUE(state);
  FilterStateValue text{};
  text.type = stateText;
  text.bytes = reinterpret_cast<const unsigned char*>("255-r");
  text.length = 5;
  ASSERT_EQ(FilterHostResult::ok, state->set(nullptr, 0, keyText, text));
  FilterStateValue object{};
  object.type = stateObject;
  object.code = 0x6E657374;  // 'nest'
  ASSERT_EQ(FilterHostResult::ok, state->set(nullptr, 0, keyObject, object));
  FilterStateValue number{};
  number.type = stateInteger;
  number.integer = 42;
  ASSERT_EQ(FilterHostResult::ok, state->set(&keyObject, 1, keyInner, number));
  const unsigned char block[] = {1, 2, 3};
  ASSERT_EQ(FilterHostResult::ok, state->setBlock(block, 3));
  const std::vector<unsigned char> blob = written(*state);

  char why[100] = "";
  std::unique_ptr<FilterState> opened(FilterState::open(blob.data(), static_cast<int>(blob.size()), why, sizeof why));
  ASSERT_TRUE(opened) << why;
  EXPECT_STREQ("Filter Foundry...", opened->filterName());
  EXPECT_STREQ("FilterFoundry64.8bf", opened->modulePath());
  const unsigned char* bytes = nullptr;
  ASSERT_EQ(3, opened->block(&bytes));
  EXPECT_EQ(0, std::memcmp(block, bytes, 3));
  EXPECT_EQ(2, opened->keyCount(nullptr, 0));
  FilterStateValue value{};
  ASSERT_EQ(FilterHostResult::ok, opened->get(&keyObject, 1, keyInner, &value));
  EXPECT_EQ(42, value.integer);
  ASSERT_EQ(FilterHostResult::ok, opened->get(nullptr, 0, keyText, &value));
  EXPECT_EQ("255-r", std::string(reinterpret_cast<const char*>(value.bytes), static_cast<size_t>(value.length)));
  EXPECT_EQ(FilterHostResult::notFound, opened->get(nullptr, 0, keyInner, &value));

  char* json = nullptr;
  ASSERT_EQ(FilterHostResult::ok, opened->toPreset(&json));
  const std::string preset = json;
  std::free(json);
  std::unique_ptr<FilterState> fromPreset(
      FilterState::fromPreset(preset.data(), static_cast<int>(preset.size()), why, sizeof why));
  ASSERT_TRUE(fromPreset) << why;
  EXPECT_EQ(blob, written(*fromPreset));
  EXPECT_EQ(nullptr, FilterState::fromPreset("{}", 2, why, sizeof why));
  EXPECT_STREQ("1:1: a preset lacks its member \"filterhost-preset\"", why);
}

}  // namespace

// The colour-services callback under a real display: the platform's chooser opens on the
// plug-in's colour, a confirm writes red, green and blue back, a cancel and other selectors
// leave the record alone. A second thread answers the chooser.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/DialogWatch.h"
#include "ProbeRun.h"

namespace {

using namespace probe;

// The info record as a 64-bit plug-in lays it out; only the fields the host may touch are named.
constexpr int infoSize = 56;
constexpr int selectorOffset = 4;
constexpr int componentsOffset = 32;

struct ChooserCase {
  const char* what;
  int16_t selector;
  int command;            // what the second thread answers the chooser with
  int16_t components[4];  // going in
  bool chooserShown;
  int16_t expected[4];  // coming out
};
void PrintTo(const ChooserCase& c, std::ostream* out) { *out << c.what; }

class ColorChooser : public ::testing::TestWithParam<ChooserCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(ProbeRun::get().ready()) << ProbeRun::get().failure(); }
};

TEST_P(ColorChooser, AnswersZeroAndWritesOnlyAConfirmedColour) {
  const ChooserCase& c = GetParam();
  // Every byte the host must not write holds a sentinel.
  unsigned char info[infoSize];
  std::memset(info, 0xA5, sizeof(info));
  std::memcpy(info + selectorOffset, &c.selector, sizeof(c.selector));
  std::memcpy(info + componentsOffset, c.components, sizeof(c.components));
  unsigned char before[infoSize];
  std::memcpy(before, info, sizeof(info));

  dialogs::DialogWatch watch(c.command);
  const int16_t answer = ProbeRun::get().procedure<ColorServices>(colorServicesOffset)(info);
  const auto seen = watch.finish();

  EXPECT_EQ(answer, 0);
  int16_t components[4];
  std::memcpy(components, info + componentsOffset, sizeof(components));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(components[i], c.expected[i]) << "component " << i;
  EXPECT_EQ(std::memcmp(info, before, componentsOffset), 0) << "bytes before the components changed";
  constexpr int after = componentsOffset + 8;
  EXPECT_EQ(std::memcmp(info + after, before + after, infoSize - after), 0) << "bytes after the components changed";

  if (!c.chooserShown) {
    EXPECT_TRUE(seen.empty()) << "a window opened: " << seen.front().title;
    return;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.front().owner, nullptr) << "the chooser is owned by no window";
  // Opened with its custom-colour part closed and the button that would open it disabled.
  const dialogs::SeenControl* define = seen.front().buttonContaining("Define");
  ASSERT_NE(define, nullptr);
  EXPECT_FALSE(define->enabled);
}

// A confirm returns the colour the chooser opened on, so it shows what entered: the low byte of
// each component (300 is 44, 256 is 0, -1 is 255). Component 3 is never written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorChooser,
    ::testing::Values(
        ChooserCase{"ConfirmKeepsTheInitialColour", 0, IDOK, {200, 100, 50, 0x7777}, true, {200, 100, 50, 0x7777}},
        ChooserCase{"ConfirmTakesLowBytesOnly", 0, IDOK, {300, 256, -1, 0x7777}, true, {44, 0, 255, 0x7777}},
        ChooserCase{"CancelLeavesTheComponents", 0, IDCANCEL, {300, 256, -1, 0x7777}, true, {300, 256, -1, 0x7777}},
        ChooserCase{"ConvertColourIsNotServed", 1, IDOK, {300, 256, -1, 0x7777}, false, {300, 256, -1, 0x7777}},
        ChooserCase{"SamplePointIsNotServed", 2, IDOK, {1, 2, 3, 4}, false, {1, 2, 3, 4}},
        ChooserCase{"NegativeSelectorIsNotServed", -1, IDOK, {1, 2, 3, 4}, false, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ColorChooserRecord, NullRecordIsABadParameterAndOpensNothing) {
  ASSERT_TRUE(ProbeRun::get().ready()) << ProbeRun::get().failure();
  dialogs::DialogWatch watch(IDCANCEL);
  EXPECT_EQ(ProbeRun::get().procedure<ColorServices>(colorServicesOffset)(nullptr), -50);
  EXPECT_TRUE(watch.finish().empty());
}

}  // namespace

// The UTF-8 checks that decide whether a plug-in's name bytes are taken as they are, and where
// a name is cut for a 256-byte buffer.
#include <gtest/gtest.h>

#include <string>

#include "support/portable/Utf8Text.h"

namespace {

struct WellFormedCase {
  const char* label;
  std::string bytes;
  bool wellFormed;
};
void PrintTo(const WellFormedCase& c, std::ostream* out) { *out << c.label; }

const WellFormedCase wellFormedCases[] = {
    {"Empty", "", true},
    {"Ascii", "Invert", true},
    {"TwoByte", "Invers\xC3\xA9", true},
    {"ThreeByte", "\xE5\x8F\x8D\xE8\xBB\xA2", true},
    {"FourByte", "\xF0\x9F\x98\x80", true},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
    {"Windows1252Accent", "Invers\xE9", false},  // é in Windows-1252
    {"ShiftJis", "\x94\xBD\x93\x5D", false},     // 反転 in Shift-JIS
    {"Windows1253", "\xC1\xED\xF4\xE9", false},  // Αντι in Windows-1253
    {"LoneContinuation",
     "a\x80"
     "b",
     false},
    {"CutSequence", "\xE5\x8F", false},
    {"OverlongSlash", "\xC0\xAF", false},
    {"OverlongThreeByte", "\xE0\x80\xAF", false},
    {"Surrogate", "\xED\xA0\x80", false},
    {"AboveTheLastCodePoint", "\xF4\x90\x80\x80", false},
    {"FiveByteLead", "\xF8\x88\x80\x80\x80", false},
    {"LeadFollowedByAscii",
     "\xC3"
     "A",
     false},
};

class Utf8WellFormed : public ::testing::TestWithParam<WellFormedCase> {};

TEST_P(Utf8WellFormed, Decides) { EXPECT_EQ(GetParam().wellFormed, support::utf8::isWellFormed(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(Table, Utf8WellFormed, ::testing::ValuesIn(wellFormedCases),
                         [](const ::testing::TestParamInfo<WellFormedCase>& info) { return info.param.label; });

TEST(Utf8Cut, NeverSplitsACharacter) {
  const std::string name =
      "ab\xE5\x8F\x8D"
      "c";                                            // a b 反 c
  EXPECT_EQ(6u, support::utf8::cutLength(name, 10));  // shorter than the limit: whole
  EXPECT_EQ(6u, support::utf8::cutLength(name, 6));
  EXPECT_EQ(5u, support::utf8::cutLength(name, 5));  // after 反
  EXPECT_EQ(2u, support::utf8::cutLength(name, 4));  // inside 反: before it
  EXPECT_EQ(2u, support::utf8::cutLength(name, 3));
  EXPECT_EQ(2u, support::utf8::cutLength(name, 2));
  EXPECT_EQ(0u, support::utf8::cutLength("\xE5\x8F\x8D", 2));
  // 255 bytes of two-byte characters: the cut keeps 127 of them.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(254u, support::utf8::cutLength(accents, 255));
  EXPECT_TRUE(support::utf8::isWellFormed(accents.substr(0, support::utf8::cutLength(accents, 255))));
}

}  // namespace

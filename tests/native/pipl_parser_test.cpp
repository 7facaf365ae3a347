// The property-list walk over hostile and well-formed bytes, as hex-string tables; natively,
// under AddressSanitizer and UndefinedBehaviorSanitizer, every bytes buffer is exactly sized.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/portable/PiplParser.h"

namespace {

// Spaces only group the digits for the reader, so they are dropped before pairing and may fall
// anywhere, even inside a byte.
std::vector<std::byte> hexBytes(const std::string& hex) {
  std::vector<std::byte> out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits.push_back(c);
  }
  // Works in whole pairs: a single digit left at the end adds no byte, so a literal needs an even
  // number of digits.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::byte>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Pieces of lists, little-endian as in the resource. Keys are four-character codes stored as
// numbers, so "kind" lies as 64 6E 69 6B.
const std::string header0 = "0100 00000000 ";  // reserved, list version 0
// As a number 0x3842494D, so the low byte 4D ('M') comes first and 38 ('8') last.
const std::string vendor = "4D494238 ";        // '8BIM'
// Each property is laid out alike: vendor, key, a zero word, the data length, then the data. The
// length here is 4, so no padding follows.
const std::string kind8bfm = vendor + "646E696B 00000000 04000000 4D464238 ";
// The text starts with its own length byte. The data length 5 counts that byte and the four
// letters but not the three zeros, which only bring 5 up to a multiple of four.
const std::string nameBlur = vendor + "656D616E 00000000 05000000 04426C7572 000000 ";   // "Blur"
// Entry points end in a zero byte instead of starting with a length: "Main" and its zero make 5,
// then three bytes of padding.
const std::string wx86Main = vendor + "36387877 00000000 05000000 4D61696E00 000000 ";   // "Main"
const std::string x64Main64 = vendor + "34363638 00000000 07000000 4D61696E363400 00 ";  // "Main64"
const std::string hostAny = vendor + "74736F68 00000000 04000000 4D494238 ";             // '8BIM'
const std::string hostOther = vendor + "74736F68 00000000 04000000 4D4F4F50 ";           // 'POOM'
// Four bytes do follow the length, but only two are data. A reader that took the padding as part
// of the code would see a complete one.
const std::string hostShort = vendor + "74736F68 00000000 02000000 4D49 0000 ";          // 2 bytes
const std::string catgBlur = vendor + "67746163 00000000 05000000 04426C7572 000000 ";

// Writes the count as it lies in the list, low byte first: 4 gives 04000000 and -5 gives FBFFFFFF,
// so negative counts can be tested too.
std::string count(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X ", n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF,
                (static_cast<unsigned>(n) >> 24) & 0xFF);
  return text;
}

// One 32-bit number with the minor version in its low half and the major in its high half. vers(4,
// 0) ends in 00000400, and vers(4, -1) in FFFF0400.
std::string vers(int major, int minor) {
  char text[64];
  std::snprintf(text, sizeof text, "73726576 00000000 04000000 %02X%02X%02X%02X ", minor & 0xFF, (minor >> 8) & 0xFF,
                major & 0xFF, (major >> 8) & 0xFF);
  return vendor + text;
}

struct Accepted {
  const char* what;
  std::string hex;
  const char* name;
  // "ENTRYPOINT" is the value expected when the list supplies no usable entry point text.
  const char* entryPoint;
  const char* category;
};
void PrintTo(const Accepted& c, std::ostream* out) { *out << c.what; }

class AcceptedList : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedList, GivesItsFilter) {
  const auto bytes = hexBytes(GetParam().hex);
  const auto info = catalog::pipl::parsePropertyList(bytes);
  // Must be an ASSERT: the lines below dereference the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->name, GetParam().name);
  EXPECT_EQ(info->entryPoint, GetParam().entryPoint);
  EXPECT_EQ(info->category, GetParam().category);
}

// These rows fix what the walk forgives. An 8664 entry point wins in either order, while a
// repeated name is replaced by the later one. Padding may be missing only after the last property.
// A category whose length byte claims 9 characters in 2 bytes of data is merely dropped, though
// the same mistake in a name refuses the list. A negative count is read as no properties.
INSTANTIATE_TEST_SUITE_P(
    Walk, AcceptedList,
    testing::Values(
        Accepted{"full list", header0 + count(4) + kind8bfm + nameBlur + wx86Main + catgBlur, "Blur", "Main", "Blur"},
        Accepted{"no properties: default entry point, empty name", header0 + count(0), "", "ENTRYPOINT", ""},
        // What older filter makers wrote: the signature that every filter host answers to.
        Accepted{"host 8BIM", header0 + count(3) + kind8bfm + hostAny + nameBlur, "Blur", "ENTRYPOINT", ""},
        Accepted{"negative count reads nothing", header0 + count(-5), "", "ENTRYPOINT", ""},
        Accepted{"8664 over an earlier wx86", header0 + count(2) + wx86Main + x64Main64, "", "Main64", ""},
        Accepted{"8664 over a later wx86", header0 + count(2) + x64Main64 + wx86Main, "", "Main64", ""},
        Accepted{"empty wx86 text falls back to the default",
                 header0 + count(1) + vendor + "36387877 00000000 01000000 00 000000", "", "ENTRYPOINT", ""},
        Accepted{"vers 4.0 accepted", header0 + count(1) + vers(4, 0), "", "ENTRYPOINT", ""},
        Accepted{"the last name wins", header0 + count(2) + nameBlur + vendor + "656D616E 00000000 03000000 024869 00",
                 "Hi", "ENTRYPOINT", ""},
        Accepted{"length byte 0", header0 + count(1) + vendor + "656D616E 00000000 01000000 00 000000", "",
                 "ENTRYPOINT", ""},
        Accepted{"a zero byte inside the name ends it",
                 header0 + count(1) + vendor + "656D616E 00000000 04000000 03410042", "A", "ENTRYPOINT", ""},
        Accepted{"kind 8BFM under another vendor", header0 + count(1) + "00000000 646E696B 00000000 04000000 4D464238",
                 "", "ENTRYPOINT", ""},
        Accepted{"unknown keys and vendors are skipped",
                 header0 + count(2) + "00000000 79747270 00000000 04000000 01000000 " + nameBlur, "Blur", "ENTRYPOINT",
                 ""},
        Accepted{"last property without its padding", header0 + count(1) + vendor + "656D616E 00000000 02000000 0141",
                 "A", "ENTRYPOINT", ""},
        Accepted{"a malformed category is dropped, the list stays",
                 header0 + count(1) + vendor + "67746163 00000000 02000000 0941 0000", "", "ENTRYPOINT", ""}),
    [](const testing::TestParamInfo<Accepted>& info) { return "case" + std::to_string(info.index); });

// No reason for the refusal is recorded, so each row should break one rule only; otherwise it
// could pass because of another.
struct Refused {
  const char* what;
  std::string hex;
};
void PrintTo(const Refused& c, std::ostream* out) { *out << c.what; }

class RefusedList : public testing::TestWithParam<Refused> {};

TEST_P(RefusedList, GivesNothing) {
  const auto bytes = hexBytes(GetParam().hex);
  EXPECT_FALSE(catalog::pipl::parsePropertyList(bytes).has_value()) << GetParam().what;
}

// Lists refused for what they say, not for damage, apart from the short host code. The kind is
// checked under any vendor: with a zero vendor, 8BFM passes in the table above and 8BIF is refused
// here. A foreign host refuses the list whether it comes first or after good properties.
INSTANTIATE_TEST_SUITE_P(Rules, RefusedList,
                         testing::Values(Refused{"list version 1", "0100 01000000 00000000"},
                                         Refused{"kind other than 8BFM",
                                                 header0 + count(1) + vendor + "646E696B 00000000 04000000 41424344"},
                                         Refused{"kind 8BIF under another vendor",
                                                 header0 + count(1) + "00000000 646E696B 00000000 04000000 46494238"},
                                         Refused{"vers major 5", header0 + count(1) + vers(5, 0)},
                                         Refused{"vers negative minor", header0 + count(1) + vers(4, -1)},
                                         Refused{"another host after an otherwise good list",
                                                 header0 + count(4) + kind8bfm + nameBlur + wx86Main + hostOther},
                                         Refused{"another host first", header0 + count(2) + hostOther + kind8bfm},
                                         Refused{"host code cut short", header0 + count(2) + kind8bfm + hostShort}));

// Damaged lengths and cuts. The fixed header takes 2 + 4 + 4 = 10 bytes, and two rows end inside
// it. A data length of 0x7FFFFFFF would overflow a signed 32-bit sum once an offset or padding is
// added, so it has to be compared with the bytes left. A good wx86 does not make up for an
// unterminated 8664, and the huge count fails when the walk runs out of bytes after two
// properties.
INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedList,
    testing::Values(
        Refused{"empty resource", ""}, Refused{"header cut in the list version", "0100 0000"},
        Refused{"header cut in the count", "0100 00000000 0100"}, Refused{"count 1, no property", header0 + count(1)},
        Refused{"property header cut", header0 + count(1) + vendor + "656D616E 00000000 0500"},
        Refused{"data length past the end", header0 + count(1) + vendor + "656D616E 00000000 09000000 04426C7572"},
        Refused{"data length negative", header0 + count(1) + vendor + "656D616E 00000000 FFFFFFFF 04426C7572"},
        Refused{"data length near the top of int32",
                header0 + count(1) + vendor + "656D616E 00000000 FFFFFF7F 04426C7572"},
        Refused{"name length byte past its data", header0 + count(1) + vendor + "656D616E 00000000 03000000 FF4142 00"},
        Refused{"name length byte one past its data, at the end of the bytes",
                header0 + count(1) + vendor + "656D616E 00000000 02000000 0241"},
        Refused{"name length byte past the end", header0 + count(1) + vendor + "656D616E 00000000 01000000 05"},
        Refused{"name without its length byte", header0 + count(1) + vendor + "656D616E 00000000 00000000"},
        Refused{"unterminated wx86", header0 + count(1) + vendor + "36387877 00000000 04000000 4D61696E"},
        Refused{"unterminated wx86 at the end of the bytes",
                header0 + count(1) + vendor + "36387877 00000000 03000000 4D6169"},
        Refused{"unterminated 8664 beside a good wx86",
                header0 + count(2) + wx86Main + vendor + "34363638 00000000 02000000 4D61"},
        Refused{"kind data too short", header0 + count(1) + vendor + "646E696B 00000000 02000000 4D46 0000"},
        Refused{"vers data too short", header0 + count(1) + vendor + "73726576 00000000 02000000 0000 0000"},
        Refused{"huge property count", header0 + count(0x7FFFFFFF) + kind8bfm + nameBlur},
        Refused{"padding missing before a further property",
                header0 + count(2) + vendor + "656D616E 00000000 02000000 0141"}));

}  // namespace

// 'mode' and 'fici', with the bytes Filter Foundry 64 carries first: every mode but bitmap and
// indexed, straight data in and out in all seven filter cases, each saying "don't copy source to
// destination" (flags1 bit 0) and "works with blank data" (bit 1). Every case reads its own
// entry; a case without one keeps the default (straight data but in cases 4 and 5).
TEST(PropertyListModes, ModesAndTransparencyAsDeclared) {
  struct Case {
    const char* what;
    std::string properties;
    int count;
    // Bit m stands for mode m, while the resource counts from the top bit of its first byte: 0x10
    // there is mode 3. So 5F FF C0 gives 1, 3 to 7, 8 to 15, 16 and 17, which is 0x3FFFA. Data too
    // short for a word gives nullopt, not an empty set.
    std::optional<uint32_t> modes;
    // In every row this is true exactly when case 4 is straight; case 5 alone doesn't do it.
    bool transparency;
    // The default 0x67 has bits 3 and 4 clear, for cases 4 and 5. A case can be neither straight
    // nor refused: 01000000 differs between its first two bytes and sets no bit in either mask.
    uint8_t straightCases, refusedCases, noCopyCases;  // bit c - 1 for case c
  };
  // Stops before the length, since the rows give data of 1, 2 and 4 bytes.
  const std::string modeKey = vendor + "65646F6D 00000000 ";
  // The length is 0x1C = 28, four bytes for each of seven cases. Rows with fewer entries spell out
  // the key with their own length.
  const std::string ficiKey = vendor + "69636966 00000000 1C000000 ";
  // Equal first two bytes of 01 make a case straight; the third, 03, sets both flag bits named
  // above.
  const std::string straight = "01010300 ";
  const Case cases[] = {
      {"Filter Foundry's",
       modeKey + "04000000 5FFFC000 " + ficiKey + straight + straight + straight + straight + straight + straight +
           straight,
       2, 0x3FFFAu, true, 0x7F, 0, 0x7F},
      {"no mode property", kind8bfm, 1, std::nullopt, false, 0x67, 0, 0},
      {"RGB only, one word", modeKey + "02000000 1000 0000", 1, 1u << 3, false, 0x67, 0, 0},
      {"grey 16 and RGB 48 only", modeKey + "04000000 0030 0000", 1, (1u << 10) | (1u << 11), false, 0x67, 0, 0},
      {"too short to hold a word", modeKey + "01000000 FF000000", 1, std::nullopt, false, 0x67, 0, 0},
      {"transparency by black matte",
       ficiKey + straight + straight + straight + "02010300 " + straight + straight + straight, 1, std::nullopt, false,
       0x77, 0, 0x7F},
      {"transparency cannot be filtered",
       ficiKey + straight + straight + straight + "00000000 " + straight + straight + straight, 1, std::nullopt, false,
       0x77, 0x08, 0x77},
      {"each case its own handling", ficiKey + "01010000 00000000 01010000 02020000 01010000 01000000 01010000 ", 1,
       std::nullopt, false, 0x55, 0x02, 0},
      {"fici cut short", vendor + "69636966 00000000 08000000 01010300 01010300", 1, std::nullopt, false, 0x67, 0,
       0x03},
      {"fici of four cases, the fourth straight",
       vendor + "69636966 00000000 10000000 00000000 " + straight + straight + straight, 1, std::nullopt, true, 0x6E,
       0x01, 0x0E},
      // Only bit 0 of the first flag byte counts, never the second byte.
      {"copies in the flat cases, not with transparency",
       ficiKey + "01010200 01010E00 01010200 01010100 01010100 01010000 0101FE01 ", 1, std::nullopt, true, 0x7F, 0,
       0x18},
  };
  for (const Case& c : cases) {
    // c.count must match the properties in the row: a larger one would refuse the list, and a
    // smaller one would leave the last property unread.
    const auto bytes = hexBytes(header0 + count(c.count) + c.properties);
    const auto info = catalog::pipl::parsePropertyList(bytes);
    // A refused list ends the whole test here, so later rows are not tried; the EXPECT lines below
    // let the loop go on.
    ASSERT_TRUE(info.has_value()) << c.what;
    EXPECT_EQ(info->modes, c.modes) << c.what;
    EXPECT_EQ(info->filtersTransparency(), c.transparency) << c.what;
    EXPECT_EQ(info->straightCases, c.straightCases) << c.what;
    EXPECT_EQ(info->refusedCases, c.refusedCases) << c.what;
    EXPECT_EQ(info->noCopyCases, c.noCopyCases) << c.what;
  }
}

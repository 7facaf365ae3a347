// The legacy filter description over hostile and well-formed bytes, natively under the
// sanitizers: every case's buffer is exactly sized, so a read past it is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/portable/PimiParser.h"

namespace {

// Two bytes, the name and its zero byte, eleven bytes, then the code.
std::vector<std::byte> description(const std::string& name, const std::string& code, size_t keep = SIZE_MAX) {
  // The counted constructors matter here: appending the literal "\0" as a C string would add
  // nothing. For a name of L bytes the code starts at 2 + L + 1 + 11 = 14 + L, and the whole is 18
  // + L bytes, or 21 for "Old".
  std::string raw = std::string("\x01\x02", 2) + name + std::string(1, '\0') + std::string(11, 'z') + code;
  // keep can only shorten. The default SIZE_MAX leaves the description whole, and 5 for "Old"
  // stops just before the name's zero byte.
  if (keep < raw.size()) raw.resize(keep);
  std::vector<std::byte> out(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) out[i] = static_cast<std::byte>(raw[i]);
  return out;
}

struct Case {
  const char* what;
  std::vector<std::byte> bytes;
  // An empty string is an accepted description with an empty name; nullopt means the description
  // was refused.
  std::optional<std::string> name;
};
// Found by argument-dependent lookup, so it has to stay in the namespace of Case. Without it
// GoogleTest would dump the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class LegacyDescription : public testing::TestWithParam<Case> {};

TEST_P(LegacyDescription, GivesTheNameOrNothing) {
  EXPECT_EQ(catalog::pimi::parseLegacyName(GetParam().bytes), GetParam().name) << GetParam().what;
}

// Longer than the 255 kept. The code lies at 14 + 300 = 314; a parser counting from the cut name
// would look at 14 + 255 = 269, which is still inside the run of 'n'.
const std::string longName(300, 'n');

// Tests are named by index because the descriptions hold spaces and punctuation, which GoogleTest
// doesn't allow in names. A case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyDescription,
    testing::Values(Case{"a filter", description("Old Blur", "    "), "Old Blur"},
                    Case{"empty name: the code at 14", description("", "    "), ""},
                    Case{"extra bytes after the code", description("Old", "    trailing"), "Old"},
                    Case{"another code", description("Old", "8BFM"), std::nullopt},
                    Case{"code with one space wrong", description("Old", "   !"), std::nullopt},
                    Case{"ends one byte before 18 + L", description("Old", "    ", 20), std::nullopt},
                    Case{"ends exactly at 18 + L", description("Old", "    ", 21), "Old"},
                    Case{"ends inside the gap", description("Old", "    ", 9), std::nullopt},
                    Case{"unterminated name", description("Old", "    ", 5), std::nullopt},
                    Case{"only the first two bytes", description("Old", "    ", 2), std::nullopt},
                    Case{"shorter than the first two bytes", description("Old", "    ", 1), std::nullopt},
                    Case{"empty resource", description("Old", "    ", 0), std::nullopt},
                    Case{"a name of 255 fits whole", description(std::string(255, 'm'), "    "), std::string(255, 'm')},
                    Case{"a longer name is cut to 255, its code found after the whole name",
                         description(longName, "    "), std::string(255, 'n')},
                    Case{"a longer name with another code", description(longName, "abcd"), std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace

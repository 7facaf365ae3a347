// Legacy modules: numbered "PiMI" descriptions with "_8BFM" companions, read only when no
// property list of the module produced an entry. One real fixture module per case.
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/CatalogView.h"
#include "host/FilterHostInternal.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

struct LegacyCase {
  const char* module;
  std::vector<std::string> names;
};

void PrintTo(const LegacyCase& c, std::ostream* out) { *out << c.module; }

class LegacyRules : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyRules, GiveTheExpectedEntries) {
  auto host = testsupport::newHost();
  freshCatalog(host.get());
  host->loadFilters(caseFolder(GetParam().module).c_str());
  std::vector<Entry> expected;
  for (const std::string& name : GetParam().names) expected.push_back(caseEntry(GetParam().module, name));
  EXPECT_EQ(entries(host.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, LegacyRules,
    testing::Values(LegacyCase{"legacy-gap", {"One", "Two"}},  // "4" lies behind the gap at "3"
                    LegacyCase{"legacy-companion", {"Two"}},   // only ENTRYPOINT2 is exported
                    LegacyCase{"legacy-odd-companion", {"Odd Companion"}}, LegacyCase{"legacy-code", {"Two"}},
                    LegacyCase{"legacy-export", {"One", "Two", "Four"}}, LegacyCase{"legacy-empty-name", {""}},
                    LegacyCase{"legacy-number", {}},          // number 1 is not the name "1"
                    LegacyCase{"legacy-twelve", {"Twelve"}},  // ENTRYPOINT12
                    LegacyCase{"legacy-hostile", {"Three"}}, LegacyCase{"legacy-behind-list", {"From The List"}},
                    LegacyCase{"legacy-after-refused", {"Legacy"}},
                    LegacyCase{"legacy-long-name", {std::string(255, 'n')}}),
    [](const testing::TestParamInfo<LegacyCase>& info) {
      std::string name = info.param.module;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// A 300-character legacy name reaches the enumeration's callers cut, in their 256 bytes.
TEST(LegacyLongName, FitsTheEnumerationBuffer) {
  auto host = testsupport::newHost();
  freshCatalog(host.get());
  host->loadFilters(caseFolder("legacy-long-name").c_str());
  auto* internal = static_cast<FilterHostInternal*>(host.get());
  char buffer[512];
  std::memset(buffer, 0x5A, sizeof buffer);
  int cursor = -1;
  bool more = false;
  internal->nextFilterName(buffer, &cursor, &more);
  ASSERT_TRUE(more);
  cursor = 0;
  internal->nextFilterName(buffer, &cursor, &more);
  EXPECT_EQ(std::string(buffer), std::string(255, 'n'));
  for (size_t i = 256; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5A) << "byte " << i << " written";
  EXPECT_EQ(cursor, 0);
  EXPECT_FALSE(more);
}

}  // namespace
}  // namespace catalogtest

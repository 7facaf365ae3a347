// Which property lists become catalog entries: one real fixture module per case, scanned from
// its own folder, and the whole catalog compared with the entries the case must give.
#include <gtest/gtest.h>

#include "catalog/CatalogView.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

struct ListCase {
  const char* module;
  std::vector<std::pair<std::string, std::string>> expected;  // name, category
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.module; }

class PropertyListRules : public testing::TestWithParam<ListCase> {};

TEST_P(PropertyListRules, GiveTheExpectedEntries) {
  auto host = testsupport::newHost();
  freshCatalog(host.get());
  host->loadFilters(caseFolder(GetParam().module).c_str());
  std::vector<Entry> expected;
  for (const auto& [name, category] : GetParam().expected) {
    expected.push_back(caseEntry(GetParam().module, name, category));
  }
  EXPECT_EQ(entries(host.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Acceptance, PropertyListRules,
    testing::Values(ListCase{"accepted", {{"Blur More", "Blur"}}}, ListCase{"kind-other", {}},
                    ListCase{"kind-vendor", {{"Other Vendor", ""}}}, ListCase{"vers-major5", {}},
                    ListCase{"vers-minor-negative", {}}, ListCase{"host", {}},
                    ListCase{"host-any", {{"For Any Host", ""}}}, ListCase{"last-name", {{"Second", ""}}},
                    ListCase{"empty-name", {{"", ""}}}, ListCase{"list-version", {}},
                    ListCase{"no-properties", {{"", ""}}},
                    // Three lists of one module: text names first, then numbers ascending.
                    ListCase{"several",
                             {{"Text Named", "Texts"}, {"First Number", "Numbers"}, {"Second Number", "Numbers"}}},
                    // The refused list leaves nothing behind, and the accepted one keeps the legacy pass away.
                    ListCase{"one-refused", {{"Accepted", ""}}}, ListCase{"hostile", {{"Good", ""}}}),
    [](const testing::TestParamInfo<ListCase>& info) {
      std::string name = info.param.module;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// Each module exports only the functions its case names, so an entry appears only when the
// reader chose the entry point the rule says.
INSTANTIATE_TEST_SUITE_P(EntryPoint, PropertyListRules,
                         testing::Values(ListCase{"wx86-exported", {{"Named Entry", ""}}}, ListCase{"wx86-missing", {}},
                                         ListCase{"x64-named", {{"Sixty Four", ""}}}, ListCase{"x64-over-wx86", {}},
                                         ListCase{"x64-only", {{"Only Sixty Four", ""}}},
                                         ListCase{"default-entry", {{"Default Entry", ""}}},
                                         ListCase{"default-entry-missing", {}}),
                         [](const testing::TestParamInfo<ListCase>& info) {
                           std::string name = info.param.module;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace catalogtest

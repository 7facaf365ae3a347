// The C++ catalog calls against the C interface's answers, index by index (the ends and past
// them too), over a catalog of varied modules: sample filters, several filters in one module, an
// empty name, declared modes and transparency, About boxes asked and not, 32-bit modules.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

filterhost_host* asC(FilterHost* host) { return reinterpret_cast<filterhost_host*>(host); }

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void expectSameText(const char* cxx, const char* c) {
  if (c == nullptr) {
    EXPECT_EQ(cxx, nullptr);
  } else {
    ASSERT_NE(cxx, nullptr);
    EXPECT_STREQ(cxx, c);
    EXPECT_EQ(cxx, c) << "both interfaces hand out the catalog's own text";
  }
}

int indexOf(FilterHost* host, const char* name) {
  for (int i = 0; i < host->filterCount(); ++i)
    if (std::strcmp(host->filterNameAt(i), name) == 0) return i;
  return -1;
}

class CatalogAccess : public testing::Test {
 protected:
  void SetUp() override {
    host->unloadFilters();
    std::vector<std::string> folders = {
        testsupport::samplePluginFolder(), testsupport::fixtureFolder("about"), testsupport::fixtureFolder("layouts"),
        testsupport::fixtureFolder("catalog-several"), testsupport::fixtureFolder("catalog-empty-name")};
    // The 32-bit sample filters, when the build made them.
    const std::string thirtyTwo = testsupport::binFolder() + "\\..\\worker32\\plugins";
    if (isFolder(thirtyTwo)) folders.push_back(thirtyTwo);
    for (const std::string& folder : folders) ASSERT_TRUE(host->loadFiltersCounted(folder.c_str(), nullptr)) << folder;
  }
  void TearDown() override { host->unloadFilters(); }

  // Every catalog read of both interfaces at every index from before the first to past the last.
  void expectBothAgree() {
    const int count = host->filterCount();
    ASSERT_EQ(count, filterhost_filter_count(asC(host.get())));
    for (int index : std::vector<int>{INT_MIN, -1, count, count + 1, INT_MAX}) {
      SCOPED_TRACE("outside, index " + std::to_string(index));
      EXPECT_EQ(host->filterNameAt(index), nullptr);
      EXPECT_EQ(host->filterCategoryAt(index), nullptr);
      EXPECT_EQ(host->filterModuleAt(index), nullptr);
      EXPECT_EQ(host->filterAddressBitsAt(index), 0);
      EXPECT_EQ(host->filterModesAt(index), 0u);
      EXPECT_EQ(host->filterHasAboutAt(index), aboutUnknown);
    }
    for (int index = -1; index <= count; ++index) {
      SCOPED_TRACE("index " + std::to_string(index));
      expectSameText(host->filterNameAt(index), filterhost_filter_name_at(asC(host.get()), index));
      expectSameText(host->filterCategoryAt(index), filterhost_filter_category_at(asC(host.get()), index));
      expectSameText(host->filterModuleAt(index), filterhost_filter_module_at(asC(host.get()), index));
      EXPECT_EQ(host->filterAddressBitsAt(index), filterhost_filter_address_bits_at(asC(host.get()), index));
      EXPECT_EQ(host->filterModesAt(index), filterhost_filter_modes_at(asC(host.get()), index));
      EXPECT_EQ(host->filterHasAboutAt(index), filterhost_filter_has_about_at(asC(host.get()), index));
    }
  }

  testsupport::HostPtr host = testsupport::newHost();
};

TEST_F(CatalogAccess, EveryReadAgreesWithTheCInterface) {
  expectBothAgree();
  // The catalog is varied enough for the comparison to mean something.
  bool transparency = false, sixteenBit = false, emptyName = false, noCategory = false;
  for (int i = 0; i < host->filterCount(); ++i) {
    transparency |= (host->filterModesAt(i) & filterModeTransparency) != 0;
    sixteenBit |= (host->filterModesAt(i) & FILTERHOST_MODE_RGB48) != 0;
    emptyName |= *host->filterNameAt(i) == '\0';
    noCategory |= *host->filterCategoryAt(i) == '\0';
    EXPECT_TRUE(host->filterAddressBitsAt(i) == 64 || host->filterAddressBitsAt(i) == 32);
  }
  EXPECT_TRUE(transparency && sixteenBit && emptyName);
  const int invert = indexOf(host.get(), "Invert");
  ASSERT_GE(invert, 0);
  EXPECT_STREQ(host->filterCategoryAt(invert), "Sample Filters");
  EXPECT_EQ(host->filterAddressBitsAt(invert), 64);
  EXPECT_EQ(host->filterModesAt(invert), FILTERHOST_MODE_RGB) << "a module without 'mode' takes 8-bit RGB";
  (void)noCategory;
}

TEST_F(CatalogAccess, AboutAnswersBecomeKnownInBothInterfaces) {
  const int none = indexOf(host.get(), "No About");
  ASSERT_GE(none, 0);
  EXPECT_EQ(host->filterHasAboutAt(none), aboutUnknown);
  EXPECT_EQ(host->showAbout(none, nullptr), aboutNone);
  EXPECT_EQ(host->filterHasAboutAt(none), aboutAbsent);
  expectBothAgree();
}

TEST_F(CatalogAccess, SelectFilterChoosesByIndexAsTheCCallDoes) {
  const int invert = indexOf(host.get(), "Invert");
  ASSERT_GE(invert, 0);
  // Outside the catalog: refused, the object unchanged, in both interfaces.
  for (int index : {-1, host->filterCount()}) {
    EXPECT_FALSE(host->selectFilter(index));
    EXPECT_EQ(host->lastResult(), FilterHostResult::refusedArgument);
    EXPECT_STREQ(host->getFilterName(), "");
    EXPECT_EQ(filterhost_select_filter(asC(host.get()), index), 0);
    EXPECT_EQ(filterhost_last_result(asC(host.get())), FILTERHOST_REFUSED_ARGUMENT);
  }
  // Reads leave the last result alone.
  (void)host->filterNameAt(0);
  (void)host->filterCount();
  EXPECT_EQ(host->lastResult(), FilterHostResult::refusedArgument);

  ASSERT_TRUE(host->selectFilter(invert)) << host->lastError();
  EXPECT_EQ(host->lastResult(), FilterHostResult::ok);
  EXPECT_STREQ(host->getFilterName(), "Invert");
  unsigned char pixels[2 * 2 * 3] = {0, 1, 2, 50, 100, 150, 200, 250, 255, 7, 8, 9};
  ImageBuffer image = {sizeof pixels, 2, 2, pixels};
  ASSERT_TRUE(host->reapply(&image)) << host->lastError();
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[5], 105);

  // The C call chooses the same way on a second object.
  testsupport::HostPtr other = testsupport::newHost();
  const int greyscale = indexOf(host.get(), "Greyscale");
  ASSERT_GE(greyscale, 0);
  EXPECT_EQ(filterhost_select_filter(asC(other.get()), greyscale), 1);
  EXPECT_TRUE(other->selectFilter(greyscale));
  EXPECT_STREQ(other->getFilterName(), filterhost_filter_name(asC(other.get())));
}

TEST_F(CatalogAccess, ErrorInfoIsTheCRecord) {
  EXPECT_FALSE(host->getErrorInfo(nullptr));
  EXPECT_FALSE(host->selectFilter(-5));
  FilterHostErrorInfo cxx;
  std::memset(&cxx, 0x55, sizeof cxx);
  filterhost_error_info c;
  std::memset(&c, 0xAA, sizeof c);
  ASSERT_TRUE(host->getErrorInfo(&cxx));
  ASSERT_EQ(filterhost_get_error_info(asC(host.get()), &c), 1);
  EXPECT_EQ(cxx.result, static_cast<int>(FilterHostResult::refusedArgument));
  EXPECT_STREQ(cxx.text, host->lastError());
  EXPECT_EQ(std::memcmp(&cxx, &c, sizeof c), 0);
}

}  // namespace

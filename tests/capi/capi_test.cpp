// Runs the C-language cases of the C interface, and checks its catalog access against the
// names that the selection dialog lists (the host's own enumeration).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capi/capi_cases.h"
#include "filterhost/filterhost_c.h"
#include "host/FilterHostInternal.h"
#include "support/TestSupport.h"

namespace {

std::string samplePlugins() {
  const std::string bin = testsupport::binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\plugins";
}

FilterHostInternal* internalOf(filterhost_host* host) {
  return static_cast<FilterHostInternal*>(reinterpret_cast<FilterHost*>(host));
}

// The names in the order the dialog's drop-down list shows them.
std::vector<std::string> dialogNames(filterhost_host* host) {
  std::vector<std::string> names;
  char name[256] = {};
  int cursor = -1;
  bool more = false;
  internalOf(host)->nextFilterName(name, &cursor, &more);  // the restart call
  cursor = 0;
  while (more) {
    internalOf(host)->nextFilterName(name, &cursor, &more);
    names.emplace_back(name);
  }
  return names;
}

}  // namespace

TEST(CInterface, NewHostIsEmpty) { EXPECT_STREQ(nullptr, capi_new_host_is_empty()); }

TEST(CInterface, CatalogTextsOfTheSampleFilters) {
  const std::string folder = samplePlugins();
  EXPECT_STREQ(nullptr, capi_catalog_texts(folder.c_str(), (folder + "\\").c_str()));
}

TEST(CInterface, FilterWithoutCategoryHasEmptyText) {
  EXPECT_STREQ(nullptr, capi_uncategorised_filter(testsupport::fixtureFolder("capi-mixed").c_str()));
}

TEST(CInterface, SelectByIndexThenReapply) {
  EXPECT_STREQ(nullptr, capi_select_by_index_then_reapply(samplePlugins().c_str()));
}

TEST(CInterface, IndicesOutsideTheCatalogAreRefused) {
  EXPECT_STREQ(nullptr, capi_indices_out_of_range(samplePlugins().c_str()));
}

TEST(CInterface, CloneAndSavedState) { EXPECT_STREQ(nullptr, capi_clone_and_saved_state(samplePlugins().c_str())); }

TEST(CInterface, SetStateRefusals) { EXPECT_STREQ(nullptr, capi_set_state_refusals(samplePlugins().c_str())); }

// Count, order and texts agree with the dialog's list, over two scans appended to one catalog.
TEST(CInterface, CatalogMatchesTheDialogList) {
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_load_filters(host, samplePlugins().c_str());
  filterhost_load_filters(host, testsupport::fixtureFolder("capi-mixed").c_str());
  const std::vector<std::string> listed = dialogNames(host);
  ASSERT_EQ(filterhost_filter_count(host), static_cast<int>(listed.size()));
  ASSERT_EQ(6u, listed.size());
  for (size_t i = 0; i < listed.size(); ++i)
    EXPECT_EQ(listed[i], filterhost_filter_name_at(host, static_cast<int>(i))) << "entry " << i;
  // Texts handed out before a later scan still hold.
  const char* first = filterhost_filter_name_at(host, 0);
  const std::string firstText = first;
  filterhost_load_filters(host, samplePlugins().c_str());
  EXPECT_EQ(firstText, first);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

// Selecting leaves the host as a confirmed dialog would, with no instance yet.
TEST(CInterface, SelectFilterLeavesAConfirmedChoiceWithoutInstance) {
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_load_filters(host, samplePlugins().c_str());
  FilterHostInternal* internal = internalOf(host);
  ASSERT_EQ(1, filterhost_select_filter(host, 2));
  EXPECT_TRUE(internal->state.hasSelection());
  EXPECT_EQ(2, internal->state.selectedIndex());
  EXPECT_EQ(-1, internal->state.instanceId());
  EXPECT_STREQ(filterhost_filter_name_at(host, 2), internal->state.filterName());
  // A refused index changes nothing of the earlier choice.
  EXPECT_EQ(0, filterhost_select_filter(host, 99));
  EXPECT_EQ(2, internal->state.selectedIndex());
  EXPECT_TRUE(internal->state.hasSelection());
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

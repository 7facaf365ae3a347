// What setState does with a well-formed blob: finding the filter by name, the restore sequence
// and its outcomes, the restore cache, and plug-ins that fault while they are restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;

namespace {

// A host that holds a filter, so that a failed setState has something to clear.
void makeActive(const Host& host) {
  Image image;
  ASSERT_TRUE(host.selectAndRun("BlockHold", image));
  ASSERT_TRUE(host.fields().state.hasSelection());
}

void expectEmpty(const Host& host) {
  EXPECT_EQ(host.fields().state.instanceId(), -1);
  EXPECT_FALSE(host.fields().state.hasSelection());
  EXPECT_STREQ(filterhost_filter_name(host.handle), "");
}

}  // namespace

TEST(Restore, UnknownNameAndEmptyCatalogGiveMinusTwoAndAnEmptyHost) {
  struct Case {
    const char* what;
    const char* name;
    bool emptyCatalog;
  } cases[] = {
      {"no filter of that name", "NoSuchFilter", false},
      {"a name that differs only in case", "blockhold", false},
      {"empty catalog", "BlockHold", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    Host host;
    loadCatalog(host.handle);
    makeActive(host);
    if (row.emptyCatalog) filterhost_unload_filters(host.handle);
    const auto blob = makeBlob(settingsBlock(1, 100), "", row.name, 21);
    EXPECT_EQ(filterhost_set_state(host.handle, blob.data()), -2);
    expectEmpty(host);
  }
}

TEST(Restore, LowestCatalogIndexWinsAmongEqualNames) {
  ProbeModule probe("twins.8bf");
  Host host;
  loadCatalog(host.handle);
  const int first = indexOf(host.handle, "Twin");
  ASSERT_GE(first, 0);
  int twins = 0;
  for (int i = 0; i < filterhost_filter_count(host.handle); ++i) {
    twins += std::strcmp(filterhost_filter_name_at(host.handle, i), "Twin") == 0;
  }
  ASSERT_EQ(twins, 2);
  const std::string category = filterhost_filter_category_at(host.handle, first);

  const auto blob = makeBlob(settingsBlock(1, 100), "", "Twin", 22);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  EXPECT_STREQ(probe.log().lastEntry, category == "first" ? "TwinFirst" : "TwinSecond");
}

TEST(Restore, SameKeyGivesTheCachedInstanceWithoutCallingThePlugin) {
  ProbeModule hold100("hold100.8bf");
  ProbeModule hold400("hold400.8bf");
  Host first;
  loadCatalog(first.handle);
  const auto original = makeBlob(settingsBlock(1, 100), "", "BlockHold", 77);
  ASSERT_EQ(filterhost_set_state(first.handle, original.data()), 0);
  const int restoredId = first.fields().state.instanceId();

  hold100.clear();
  hold400.clear();
  Host second;
  const auto other = makeBlob(settingsBlock(8, 400), "", "Block400", 77);
  ASSERT_EQ(filterhost_set_state(second.handle, other.data()), 0);
  EXPECT_EQ(second.fields().state.instanceId(), restoredId);
  EXPECT_TRUE(second.fields().state.hasSelection());
  EXPECT_STREQ(filterhost_filter_name(second.handle), "Block400");
  EXPECT_TRUE(hold100.selectors().empty());
  EXPECT_TRUE(hold400.selectors().empty());
  // The second blob's bytes were not applied: the instance still holds the first blob's.
  EXPECT_EQ(saveState(second.handle).parameterBytes(), settingsBlock(1, 100));
}

TEST(Restore, CachedKeyWhoseInstanceWentWithUnloadFiltersIsRestoredAnew) {
  ProbeModule hold100("hold100.8bf");
  ProbeModule hold400("hold400.8bf");
  Host host;
  loadCatalog(host.handle);
  const auto blob = makeBlob(settingsBlock(1, 100), "", "BlockHold", 55);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  const int firstId = host.fields().state.instanceId();

  // A new table from position 0, whose first instance is now another filter.
  loadCatalog(host.handle);
  Host other;
  Image image;
  ASSERT_TRUE(other.selectAndRun("Block400", image));
  ASSERT_EQ(other.fields().state.instanceId(), firstId);

  hold100.clear();
  Host again;
  ASSERT_EQ(filterhost_set_state(again.handle, blob.data()), 0);
  EXPECT_NE(again.fields().state.instanceId(), other.fields().state.instanceId());
  EXPECT_EQ(hold100.selectors(), (std::vector<int>{1}));
  const SavedBlob saved = saveState(again.handle);
  EXPECT_EQ(saved.modulePath(), folder() + "\\hold100.8bf");
  EXPECT_EQ(saved.parameterBytes(), settingsBlock(1, 100));

  // The fresh pair is cached in turn.
  hold100.clear();
  Host third;
  ASSERT_EQ(filterhost_set_state(third.handle, blob.data()), 0);
  EXPECT_EQ(third.fields().state.instanceId(), again.fields().state.instanceId());
  EXPECT_TRUE(hold100.selectors().empty());
}

TEST(Restore, ModulePathThatNoLongerExistsIsIgnoredWhenTheNameIsFound) {
  Host host;
  loadCatalog(host.handle);
  const auto blob =
      makeBlob(settingsBlock(2, 100), "C:\\no\\such\\folder\\gone.8bf", "BlockHold", 23);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  const SavedBlob saved = saveState(host.handle);
  EXPECT_EQ(saved.modulePath(), folder() + "\\hold100.8bf");
  EXPECT_EQ(saved.parameterBytes(), settingsBlock(2, 100));
}

// Saved bytes of any length go over the start of the block the plug-in makes, and never past
// its end: the block keeps its own size, and the run uses exactly what the restore left.
TEST(Restore, SavedBytesFillOnlyTheBlockThePluginMakes) {
  struct Case {
    size_t savedLength;
    size_t written;  // how many saved bytes land in the plug-in's 100-byte block
  } cases[] = {{0, 0}, {50, 50}, {100, 100}, {400, 100}};
  ProbeModule probe("hold100.8bf");
  int32_t key = 27;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.savedLength);
    Host host;
    loadCatalog(host.handle);
    probe.log().choice = 6;  // what the plug-in puts in the block it makes during the restore
    const std::vector<unsigned char> savedBytes = settingsBlock(2, row.savedLength);
    const auto blob = makeBlob(savedBytes, "", "BlockHold", key++);
    ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);

    std::vector<unsigned char> expected = settingsBlock(6, 100);
    std::copy(savedBytes.begin(), savedBytes.begin() + static_cast<long>(row.written), expected.begin());
    const SavedBlob saved = saveState(host.handle);
    ASSERT_EQ(saved.parameterLength(), 100);
    EXPECT_EQ(saved.parameterBytes(), expected);
    Image image;
    ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
    EXPECT_EQ(image.bytes, image.filteredWith(expected));
  }
}

// A module deleted after the scan loads as an instance without entry point: the restore fails,
// the instance goes again, and no pair is cached, so the same key restores once the file is back.
TEST(Restore, ModuleGoneSinceTheScanGivesMinusOneAndCachesNothing) {
  const std::string scratch = testsupport::scratchFolder("state-gone");
  const std::string modulePath = scratch + "\\hold100.8bf";
  ASSERT_TRUE(testsupport::copyFile(folder() + "\\hold100.8bf", modulePath));
  Host host;
  loadCatalog(host.handle, scratch);
  ASSERT_GE(indexOf(host.handle, "BlockHold"), 0);
  ASSERT_TRUE(DeleteFileA(modulePath.c_str()));

  const auto blob = makeBlob(settingsBlock(3, 100), "", "BlockHold", 28);
  EXPECT_EQ(filterhost_set_state(host.handle, blob.data()), -1);
  expectEmpty(host);
  EXPECT_TRUE(saveState(host.handle).bytes.empty());

  ASSERT_TRUE(testsupport::copyFile(folder() + "\\hold100.8bf", modulePath));
  ProbeModule probe(modulePath);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  EXPECT_EQ(probe.selectors(), (std::vector<int>{1}));  // restored anew, not from a cached pair
  EXPECT_EQ(saveState(host.handle).parameterBytes(), settingsBlock(3, 100));
  filterhost_unload_filters(host.handle);
}

TEST(Restore, EachRestoreSendsOnlyTheParametersSelector) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {{"hold100.8bf", "BlockHold"}, {"start-block.8bf", "StartBlock"},
               {"refuser.8bf", "Refuser"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ProbeModule probe(row.file);
    Host host;
    loadCatalog(host.handle);
    const auto blob = makeBlob(settingsBlock(1, 64), "", row.name, 24);
    ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
    EXPECT_EQ(probe.selectors(), (std::vector<int>{1}));  // no finish after it
  }
}

TEST(Restore, PluginThatRefusesTheParametersSelectorGivesZeroWithoutTheSavedBytes) {
  ProbeModule probe("refuser.8bf");
  Host host;
  loadCatalog(host.handle);
  const auto blob = makeBlob(settingsBlock(3, 100), "", "Refuser", 25);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  EXPECT_TRUE(host.fields().state.hasSelection());
  EXPECT_STREQ(filterhost_filter_name(host.handle), "Refuser");
  const SavedBlob saved = saveState(host.handle);
  EXPECT_EQ(saved.parameterLength(), 0);  // it made no block, and none was made for it

  // The next run asks for settings again and uses the new ones.
  probe.clear();
  probe.log().choice = 4;
  Image image;
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
  EXPECT_EQ(probe.selectors(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(image.bytes, image.filteredWith(settingsBlock(4, 100)));
}

TEST(Restore, PluginThatMakesItsBlockInStartRunsWithTheSavedSettings) {
  ProbeModule probe("start-block.8bf");
  Host host;
  loadCatalog(host.handle);
  const auto blob = makeBlob(settingsBlock(2, 64), "", "StartBlock", 26);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  EXPECT_EQ(saveState(host.handle).parameterBytes(), settingsBlock(2, 64));

  probe.clear();
  probe.log().choice = 7;  // what it would make itself, had it no block
  Image image;
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
  EXPECT_EQ(probe.selectors(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(image.bytes, image.filteredWith(settingsBlock(2, 64)));
}

TEST(Restore, PluginThatFaultsGivesMinusOneAndTheProcessGoesOn) {
  Host host;
  loadCatalog(host.handle);
  // One key for every row: a pair cached by a failed restore would turn a later row into 0. The
  // stack overflow comes twice, so that the second one shows the guard was set up again.
  const struct {
    const char* name;
    unsigned code;
  } faulting[] = {{"Fault Null Write", 0xC0000005u},
                  {"Fault Divide By Zero", 0xC0000094u},
                  {"Fault Stack Overflow", 0xC00000FDu},
                  {"Fault Stack Overflow", 0xC00000FDu}};
  for (const auto& row : faulting) {
    SCOPED_TRACE(row.name);
    makeActive(host);
    const auto blob = makeBlob(settingsBlock(1, 100), "", row.name, 66);
    EXPECT_EQ(filterhost_set_state(host.handle, blob.data()), FILTERHOST_SET_STATE_RESTORE_FAILED);
    filterhost_error_info info{};
    ASSERT_EQ(filterhost_get_error_info(host.handle, &info), 1);
    EXPECT_EQ(info.result, FILTERHOST_PLUGIN_FAULT);
    EXPECT_EQ(info.exceptionCode, row.code);
    EXPECT_STREQ(info.faultModule, "faults.8bf");
    EXPECT_NE(std::string(info.text).find(row.name), std::string::npos) << info.text;
    expectEmpty(host);
    EXPECT_TRUE(saveState(host.handle).bytes.empty());
  }
  // The faulted instances are quarantined: their module stays loaded, because releasing it would
  // run its code again, until unloadFilters releases everything.
  const std::string faultsModule = folder() + "\\faults.8bf";
  EXPECT_NE(GetModuleHandleA(faultsModule.c_str()), nullptr);

  // The library still restores and runs filters.
  const auto good = makeBlob(settingsBlock(5, 100), "", "BlockHold", 67);
  ASSERT_EQ(filterhost_set_state(host.handle, good.data()), 0);
  Image image;
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
  EXPECT_EQ(image.bytes, image.filteredWith(settingsBlock(5, 100)));

  filterhost_unload_filters(host.handle);
  EXPECT_EQ(GetModuleHandleA(faultsModule.c_str()), nullptr);
}

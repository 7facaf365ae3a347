// What setState does with a well-formed blob: finding the filter (module path, file name, then
// name), attaching the saved settings without calling the plug-in, the run that replays them,
// and the restore cache keyed by the whole blob.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;
using namespace testsupport;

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
    loadCatalog(host.handle, folder());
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
  loadCatalog(host.handle, folder());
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
  Image image;
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
  EXPECT_STREQ(probe.log().lastEntry, category == "first" ? "TwinFirst" : "TwinSecond");
}

TEST(Restore, SameBlobGivesTheCachedInstanceAndAnyOtherBlobRestoresAnew) {
  ProbeModule hold100("hold100.8bf");
  ProbeModule hold400("hold400.8bf");
  Host first;
  loadCatalog(first.handle, folder());
  const auto original = makeBlob(settingsBlock(1, 100), "", "BlockHold", 77);
  ASSERT_EQ(filterhost_set_state(first.handle, original.data()), 0);
  const int restoredId = first.fields().state.instanceId();

  // The same bytes: the same instance, nothing loaded.
  Host same;
  ASSERT_EQ(filterhost_set_state(same.handle, original.data()), 0);
  EXPECT_EQ(same.fields().state.instanceId(), restoredId);
  EXPECT_STREQ(filterhost_filter_name(same.handle), "BlockHold");

  // Another filter's blob with the same saved id: states saved in fresh sessions all carry the
  // same id, and each restores its own filter.
  Host other;
  const auto otherFilter = makeBlob(settingsBlock(8, 400), "", "Block400", 77);
  ASSERT_EQ(filterhost_set_state(other.handle, otherFilter.data()), 0);
  EXPECT_NE(other.fields().state.instanceId(), restoredId);
  EXPECT_STREQ(filterhost_filter_name(other.handle), "Block400");
  EXPECT_EQ(saveState(other.handle).parameterBytes(), settingsBlock(8, 400));
  EXPECT_EQ(saveState(other.handle).modulePath(), folder() + "\\hold400.8bf");

  // The same filter and id with other settings restores anew too, with its own bytes.
  Host changed;
  const auto otherSettings = makeBlob(settingsBlock(2, 100), "", "BlockHold", 77);
  ASSERT_EQ(filterhost_set_state(changed.handle, otherSettings.data()), 0);
  EXPECT_NE(changed.fields().state.instanceId(), restoredId);
  EXPECT_EQ(saveState(changed.handle).parameterBytes(), settingsBlock(2, 100));
  EXPECT_EQ(saveState(first.handle).parameterBytes(), settingsBlock(1, 100));
  EXPECT_TRUE(hold100.selectors().empty());
  EXPECT_TRUE(hold400.selectors().empty());
}

TEST(Restore, CachedBlobWhoseInstanceWentWithUnloadFiltersIsRestoredAnew) {
  ProbeModule hold100("hold100.8bf");
  Host host;
  loadCatalog(host.handle, folder());
  const auto blob = makeBlob(settingsBlock(1, 100), "", "BlockHold", 55);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  const int firstId = host.fields().state.instanceId();

  // A new catalog, whose first instance is now another filter.
  loadCatalog(host.handle, folder());
  Host other;
  Image image;
  ASSERT_TRUE(other.selectAndRun("Block400", image));

  Host again;
  ASSERT_EQ(filterhost_set_state(again.handle, blob.data()), 0);
  EXPECT_NE(again.fields().state.instanceId(), firstId) << "an id from before the unload names nothing";
  EXPECT_NE(again.fields().state.instanceId(), other.fields().state.instanceId());
  const SavedBlob saved = saveState(again.handle);
  EXPECT_EQ(saved.modulePath(), folder() + "\\hold100.8bf");
  EXPECT_EQ(saved.parameterBytes(), settingsBlock(1, 100));

  // The fresh pair is cached in turn.
  Host third;
  ASSERT_EQ(filterhost_set_state(third.handle, blob.data()), 0);
  EXPECT_EQ(third.fields().state.instanceId(), again.fields().state.instanceId());
  EXPECT_TRUE(hold100.selectors().empty());
}

TEST(Restore, ModulePathThatNoLongerExistsIsIgnoredWhenTheNameIsFound) {
  Host host;
  loadCatalog(host.handle, folder());
  const auto blob = makeBlob(settingsBlock(2, 100), "C:\\no\\such\\folder\\gone.8bf", "BlockHold", 23);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  const SavedBlob saved = saveState(host.handle);
  EXPECT_EQ(saved.modulePath(), folder() + "\\hold100.8bf");
  EXPECT_EQ(saved.parameterBytes(), settingsBlock(2, 100));
}

// The saved bytes become the whole block, whatever size the plug-in's own block has; no bytes
// give no block. The run after the restore uses exactly them, without asking for parameters.
TEST(Restore, SavedBytesBecomeTheBlockTheRunAfterItUses) {
  const size_t lengths[] = {0, 50, 100, 400};
  ProbeModule probe("hold100.8bf");
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    Host host;
    loadCatalog(host.handle, folder());
    probe.clear();
    probe.log().choice = 6;  // what the plug-in would make in a parameters selector
    const std::vector<unsigned char> savedBytes = settingsBlock(2, length);
    const auto blob = makeBlob(savedBytes, "", "BlockHold", 27);
    ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
    EXPECT_TRUE(probe.selectors().empty());
    const SavedBlob saved = saveState(host.handle);
    EXPECT_EQ(saved.parameterBytes(), savedBytes);

    Image image;
    ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
    EXPECT_EQ(probe.selectors(), (std::vector<int>{2, 3, 4, 5}));
    // With no bytes this probe has no block to filter with (it makes one only when asked).
    if (length > 0) {
      EXPECT_EQ(image.bytes, filteredWith(image, savedBytes));
    }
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
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);  // anew, not from a cached pair
  EXPECT_EQ(saveState(host.handle).parameterBytes(), settingsBlock(3, 100));
  Image image;
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
  EXPECT_EQ(image.bytes, filteredWith(image, settingsBlock(3, 100)));
  filterhost_unload_filters(host.handle);
}

// Whether the plug-in makes its block in parameters or in start, or refuses parameters without
// an image: the restore calls nothing, and the run after it replays the saved bytes.
TEST(Restore, RestoreCallsNoSelectorAndItsRunSkipsParameters) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {{"hold100.8bf", "BlockHold"},
               {"start-block.8bf", "StartBlock"},
               {"refuser.8bf", "Refuser"},
               {"asks.8bf", "AskingHold"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ProbeModule probe(row.file);
    Host host;
    loadCatalog(host.handle, folder());
    probe.log().choice = 7;
    const auto blob = makeBlob(settingsBlock(1, 64), "", row.name, 24);
    ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
    EXPECT_TRUE(probe.selectors().empty());
    EXPECT_TRUE(host.fields().state.hasSelection());
    EXPECT_STREQ(filterhost_filter_name(host.handle), row.name);
    Image image;
    ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
    EXPECT_EQ(probe.selectors(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(image.bytes, filteredWith(image, settingsBlock(1, 64)));
  }
}

TEST(Restore, PluginThatMakesItsBlockInStartRunsWithTheSavedSettings) {
  ProbeModule probe("start-block.8bf");
  Host host;
  loadCatalog(host.handle, folder());
  const auto blob = makeBlob(settingsBlock(2, 64), "", "StartBlock", 26);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
  EXPECT_EQ(saveState(host.handle).parameterBytes(), settingsBlock(2, 64));

  probe.clear();
  probe.log().choice = 7;  // what it would make itself, had it no block
  Image image;
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
  EXPECT_EQ(probe.selectors(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(image.bytes, filteredWith(image, settingsBlock(2, 64)));
}

// Plug-ins that fault in their parameters selector without an image, as a restore used to ask
// them: the restore no longer calls them, so it succeeds and their run replays the settings.
TEST(Restore, PluginThatFaultsInParametersWithoutAnImageRestoresAndRuns) {
  const char* faulting[] = {"Fault Null Write", "Fault Divide By Zero", "Fault Stack Overflow"};
  for (const char* name : faulting) {
    SCOPED_TRACE(name);
    Host host;
    loadCatalog(host.handle, folder());
    const auto blob = makeBlob(settingsBlock(1, 100), "", name, 66);
    ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);
    EXPECT_STREQ(filterhost_filter_name(host.handle), name);
    Image image;
    EXPECT_EQ(filterhost_reapply(host.handle, &image.view), 1);
    EXPECT_EQ(saveState(host.handle).parameterBytes(), settingsBlock(1, 100));
  }
}

// Two modules whose filters share a name: a state goes back into the module it was saved from,
// by its path, or by its file name when the folder has moved; the name alone would pick the first.
TEST(Restore, SameNamedFiltersRestoreIntoTheirOwnModule) {
  const std::string original = testsupport::fixtureFolder("state-same-name");
  ProbeModule a(original + "\\a.8bf");
  ProbeModule b(original + "\\b.8bf");
  Host host;
  loadCatalog(host.handle, original);
  ASSERT_EQ(filterhost_filter_count(host.handle), 2);
  auto saveFrom = [&](const char* file, int32_t choice) {
    const std::string path = original + "\\" + file;
    for (int index = 0; index < 2; ++index) {
      if (path != filterhost_filter_module_at(host.handle, index)) continue;
      (file[0] == 'a' ? a : b).log().choice = choice;
      EXPECT_EQ(filterhost_select_filter(host.handle, index), 1);
      Image image;
      EXPECT_EQ(filterhost_reapply(host.handle, &image.view), 1);
    }
    return saveState(host.handle);
  };
  const SavedBlob fromA = saveFrom("a.8bf", 1);
  const SavedBlob fromB = saveFrom("b.8bf", 2);
  ASSERT_EQ(fromB.filterName(), "BlockHold");

  // The same folder: the saved path decides.
  loadCatalog(host.handle, original);
  Host restored;
  ASSERT_EQ(filterhost_set_state(restored.handle, fromB.bytes.data()), 0);
  EXPECT_EQ(saveState(restored.handle).modulePath(), original + "\\b.8bf");

  // A moved folder: the file name decides, then the name alone for a file name no module has.
  const std::string moved = testsupport::scratchFolder("state-moved");
  ASSERT_TRUE(testsupport::copyFile(original + "\\a.8bf", moved + "\\a.8bf"));
  ASSERT_TRUE(testsupport::copyFile(original + "\\b.8bf", moved + "\\b.8bf"));
  loadCatalog(host.handle, moved);
  for (const SavedBlob* blob : {&fromA, &fromB}) {
    Host elsewhere;
    ASSERT_EQ(filterhost_set_state(elsewhere.handle, blob->bytes.data()), 0);
    const std::string file = blob->modulePath().substr(original.size());
    EXPECT_EQ(saveState(elsewhere.handle).modulePath(), moved + file);
    Image image;
    ASSERT_EQ(filterhost_reapply(elsewhere.handle, &image.view), 1);
    EXPECT_EQ(image.bytes, filteredWith(image, blob->parameterBytes()));
  }
  const auto renamed = makeBlob(fromB.parameterBytes(), original + "\\renamed.8bf", "BlockHold", 5);
  Host byName;
  ASSERT_EQ(filterhost_set_state(byName.handle, renamed.data()), 0);
  EXPECT_EQ(saveState(byName.handle).modulePath(), std::string(filterhost_filter_module_at(host.handle, 0)));
  filterhost_unload_filters(host.handle);
}

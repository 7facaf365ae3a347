// What getState writes: the blob's fields from real runs, the whole parameter block of any size,
// foreign blobs with a shorter block, and the hosts that hold nothing to save.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;
using namespace testsupport;

namespace {
std::vector<unsigned char> slice(const std::vector<unsigned char>& bytes, size_t from, size_t count) {
  return std::vector<unsigned char>(bytes.begin() + from, bytes.begin() + from + count);
}
}  // namespace

TEST(SavedBlob, HundredByteBlockNineteenCharacterPathAndNineCharacterNameGiveTheHundredFiftyBytes) {
  // C:\st<8 hex digits>\a.8bf is 19 characters; the probe's name "BlockHold" has 9.
  char folderName[16];
  std::snprintf(folderName, sizeof folderName, "C:\\st%08lx", GetCurrentProcessId());
  const std::string shortFolder = folderName;
  const std::string modulePath = shortFolder + "\\a.8bf";
  ASSERT_EQ(modulePath.size(), 19u);
  CreateDirectoryA(shortFolder.c_str(), nullptr);
  ASSERT_TRUE(testsupport::copyFile(folder() + "\\hold100.8bf", modulePath));
  {
    Host host;
    loadCatalog(host.handle, shortFolder);
    ProbeModule probe(modulePath);
    probe.log().choice = 9;
    Image image;
    ASSERT_TRUE(host.selectAndRun("BlockHold", image));
    ASSERT_EQ(image.bytes, filteredWith(image, settingsBlock(9, 100)));

    const SavedBlob saved = saveState(host.handle);
    ASSERT_EQ(saved.bytes.size(), 150u);
    EXPECT_EQ(saved.int32At(0), 150);
    EXPECT_EQ(saved.int32At(4), 100);
    EXPECT_EQ(slice(saved.bytes, 8, 100), settingsBlock(9, 100));
    EXPECT_EQ(saved.int32At(108), 20);
    EXPECT_EQ(std::string(saved.bytes.begin() + 112, saved.bytes.begin() + 132), std::string(modulePath.c_str(), 20));
    EXPECT_EQ(saved.int32At(132), 10);
    EXPECT_EQ(std::string(saved.bytes.begin() + 136, saved.bytes.begin() + 146), std::string("BlockHold\0", 10));
    EXPECT_EQ(saved.int32At(146), host.fields().state.instanceId());
    filterhost_unload_filters(host.handle);
  }
  DeleteFileA(modulePath.c_str());
  RemoveDirectoryA(shortFolder.c_str());
}

TEST(SavedBlob, FourHundredByteBlockIsSavedAndRestoredWhole) {
  ProbeModule probe("hold400.8bf");
  Host saver;
  loadCatalog(saver.handle, folder());
  probe.log().choice = 4;
  Image first;
  ASSERT_TRUE(saver.selectAndRun("Block400", first));
  const SavedBlob saved = saveState(saver.handle);
  ASSERT_EQ(saved.int32At(0), static_cast<int32_t>(saved.bytes.size()));
  ASSERT_EQ(saved.parameterLength(), 400);
  EXPECT_EQ(saved.parameterBytes(), settingsBlock(4, 400));

  // A fresh catalog and instance table, and other defaults in the plug-in: only the blob remains.
  loadCatalog(saver.handle, folder());
  probe.log().choice = 5;
  testsupport::HostPtr restorer = testsupport::newHost();
  ASSERT_EQ(restorer->setState(saved.bytes.data()), 0);
  unsigned char* blob = nullptr;
  int size = 0;
  restorer->getState(&blob, &size);
  ASSERT_NE(blob, nullptr);
  SavedBlob again;
  again.bytes.assign(blob, blob + size);
  std::free(blob);
  ASSERT_EQ(again.parameterLength(), 400);
  EXPECT_EQ(again.parameterBytes(), settingsBlock(4, 400));

  probe.clear();
  Image second;
  ImageBuffer buffer{second.view.byteCount, second.view.rows, second.view.columns, second.view.pixels};
  ASSERT_TRUE(restorer->reapply(&buffer));
  EXPECT_EQ(second.bytes, filteredWith(second, settingsBlock(4, 400)));
  EXPECT_EQ(probe.selectors(), (std::vector<int>{2, 3, 4, 5}));
}

// Another writer's 100 bytes for a filter whose own block is 400: the restored block is the
// saved bytes, no more, and the plug-in runs with it.
TEST(SavedBlob, ForeignBlobWithHundredBytesOfAFourHundredByteBlockRestoresThoseBytes) {
  ProbeModule probe("hold400.8bf");
  Host host;
  loadCatalog(host.handle, folder());
  probe.log().choice = 6;  // what the plug-in would make, were it asked
  const std::vector<unsigned char> foreignBytes = settingsBlock(2, 100);
  const auto blob = makeBlob(foreignBytes, "C:\\elsewhere\\hold400.8bf", "Block400", 31);
  ASSERT_EQ(filterhost_set_state(host.handle, blob.data()), 0);

  const SavedBlob saved = saveState(host.handle);
  EXPECT_EQ(saved.parameterBytes(), foreignBytes);
  // The new blob names the module the restore loaded, not the one the old blob named.
  EXPECT_EQ(saved.modulePath(), folder() + "\\hold400.8bf");
  EXPECT_EQ(saved.savedInstanceId(), host.fields().state.instanceId());

  Image image;
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 1);
  EXPECT_EQ(probe.selectors(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(image.bytes, filteredWith(image, foreignBytes));
}

// The whole block is saved up to the largest a blob carries; a larger one gives no blob at all
// rather than a cut one or an allocation without bound.
TEST(SavedBlob, BlocksUpToSixtyFourMebibytesAreSavedWholeAndLargerOnesGiveNoBlob) {
  constexpr int32_t largest = 64 * 1024 * 1024;
  struct Case {
    const char* what;
    int32_t blockSize;
    bool saved;
  } cases[] = {{"exactly 64 MiB", largest, true}, {"one byte more", largest + 1, false}};
  ProbeModule probe("hold100.8bf");
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    Host host;
    loadCatalog(host.handle, folder());
    probe.log().choice = 8;
    probe.log().blockSize = row.blockSize;
    Image image;
    ASSERT_TRUE(host.selectAndRun("BlockHold", image));

    unsigned char* blob = reinterpret_cast<unsigned char*>(1);
    int size = -7;
    filterhost_get_state(host.handle, &blob, &size);
    if (!row.saved) {
      EXPECT_EQ(blob, nullptr);
      EXPECT_EQ(size, 0);
      continue;
    }
    ASSERT_NE(blob, nullptr);
    SavedBlob saved;
    saved.bytes.assign(blob, blob + size);
    filterhost_free_state(blob);
    ASSERT_EQ(saved.int32At(0), size);
    ASSERT_EQ(saved.parameterLength(), row.blockSize);
    EXPECT_TRUE(saved.parameterBytes() == settingsBlock(8, static_cast<size_t>(row.blockSize)));
    EXPECT_EQ(saved.filterName(), "BlockHold");
  }
}

TEST(SavedBlob, HostsWithoutAnInstanceGiveNoBlobAndSizeZero) {
  Host host;
  loadCatalog(host.handle, folder());
  struct Case {
    const char* what;
    void (*prepare)(const Host&);
  } cases[] = {
      {"new host", [](const Host&) {}},
      {"filter chosen but not loaded yet",
       [](const Host& h) { filterhost_select_filter(h.handle, indexOf(h.handle, "BlockHold")); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    row.prepare(host);
    unsigned char* blob = reinterpret_cast<unsigned char*>(1);
    int size = -7;
    filterhost_get_state(host.handle, &blob, &size);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0);
  }
  testsupport::HostPtr plain = testsupport::newHost();
  unsigned char* blob = reinterpret_cast<unsigned char*>(1);
  int size = -7;
  plain->getState(&blob, &size);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(size, 0);
}

TEST(SavedBlob, InactiveHostStillSavesItsInstance) {
  ProbeModule probe("hold100.8bf");
  Host host;
  loadCatalog(host.handle, folder());
  probe.log().choice = 3;
  Image image;
  ASSERT_TRUE(host.selectAndRun("BlockHold", image));
  probe.log().failStart = 1;  // the next run fails, which leaves the host Inactive
  ASSERT_EQ(filterhost_reapply(host.handle, &image.view), 0);
  ASSERT_FALSE(host.fields().state.hasSelection());
  ASSERT_NE(host.fields().state.instanceId(), -1);

  const SavedBlob saved = saveState(host.handle);
  ASSERT_FALSE(saved.bytes.empty());
  EXPECT_EQ(saved.parameterBytes(), settingsBlock(3, 100));
  EXPECT_EQ(saved.filterName(), "BlockHold");
  EXPECT_EQ(saved.savedInstanceId(), host.fields().state.instanceId());
}

TEST(SavedBlob, IdHeldFromBeforeUnloadFiltersSavesNothingNotAnotherInstance) {
  ProbeModule probe("hold100.8bf");
  Host stale;
  loadCatalog(stale.handle, folder());
  probe.log().choice = 3;
  Image image;
  ASSERT_TRUE(stale.selectAndRun("BlockHold", image));
  const int heldId = stale.fields().state.instanceId();

  // After unloadFilters another host's fresh instance of the same filter is loaded; the id the
  // first host still holds names nothing.
  Host fresh;
  loadCatalog(fresh.handle, folder());
  probe.log().choice = 9;
  Image other;
  ASSERT_TRUE(fresh.selectAndRun("BlockHold", other));
  ASSERT_NE(fresh.fields().state.instanceId(), heldId);

  unsigned char* blob = reinterpret_cast<unsigned char*>(1);
  int size = -7;
  filterhost_get_state(stale.handle, &blob, &size);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(saveState(fresh.handle).parameterBytes(), settingsBlock(9, 100));
}

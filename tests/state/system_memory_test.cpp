// Parameter blocks a plug-in made with the system's GlobalAlloc rather than the host's suite: saved
// with their bytes and their kind, and restored as a block of that kind, silently, in another
// process; a parameters value that is no block at all is saved as no bytes.
#include <gtest/gtest.h>

#include <string>

#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;
using namespace testsupport;

namespace {

constexpr int32_t globalMoveableKind = 1;
constexpr size_t globalBlockSize = 37;

// Sets FILTERHOST_ISOLATION for the restorer started while it lives, and puts it back after.
class RestorerIsolation {
 public:
  explicit RestorerIsolation(bool outOfProcess) {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    had_ = length > 0 && length < sizeof value;
    previous_ = had_ ? value : "";
    SetEnvironmentVariableA(name, outOfProcess ? "out-of-process" : nullptr);
  }
  ~RestorerIsolation() { SetEnvironmentVariableA(name, had_ ? previous_.c_str() : nullptr); }
  RestorerIsolation(const RestorerIsolation&) = delete;
  RestorerIsolation& operator=(const RestorerIsolation&) = delete;

 private:
  static constexpr const char* name = "FILTERHOST_ISOLATION";
  bool had_ = false;
  std::string previous_;
};

}  // namespace

TEST(SystemMemoryBlock, IsSavedWithItsBytesAndKindAndRestoresSilentlyInAnotherProcess) {
  for (const int isolated : {0, 1}) {
    SCOPED_TRACE(isolated ? "saved out of process, restored in process" : "saved in process, restored out of process");
    ProbeModule probe("global-block.8bf");
    probe.log().choice = 21;
    Host host;
    loadCatalog(host.handle, folder());
    ASSERT_EQ(1, filterhost_set_isolation(host.handle, isolated));
    Image image;
    ASSERT_TRUE(host.selectAndRun("GlobalHold", image)) << filterhost_last_error(host.handle);
    const std::vector<unsigned char> block = settingsBlock(21, globalBlockSize);
    ASSERT_EQ(image.bytes, filteredWith(image, block));

    const SavedBlob saved = saveState(host.handle);
    ASSERT_FALSE(saved.bytes.empty());
    EXPECT_EQ(saved.parameterLength(), static_cast<int32_t>(globalBlockSize));
    EXPECT_EQ(saved.parameterBytes(), block);
    EXPECT_EQ(saved.extensionVersion(), 2);
    EXPECT_EQ(saved.parameterKind(), globalMoveableKind);
    EXPECT_EQ(saved.int32At(saved.fieldsEnd() + 12), -1);  // no scripting parameters
    EXPECT_EQ(saved.fieldsEnd() + 16, saved.bytes.size());

    const std::string scratch = scratchFolder("state-system-memory");
    const std::string blobFile = scratch + "\\saved.blob";
    const std::string outputFile = scratch + "\\output.rgb";
    ASSERT_TRUE(writeFile(blobFile, saved.bytes));
    {
      const RestorerIsolation where(isolated == 0);
      // The restorer's probe starts with other settings: only the block can give these.
      ASSERT_EQ(0, testsupport::runRestorer(folder(), blobFile, outputFile, "global-block.8bf", 120000));
    }
    EXPECT_EQ(readFile(outputFile), image.bytes);
    const std::vector<unsigned char> selectors = readFile(outputFile + ".selectors");
    EXPECT_EQ(std::string(selectors.begin(), selectors.end()), "restore ; run 2,3,4,5");
    filterhost_unload_filters(host.handle);
  }
}

// Restored here, the block is of the same kind again, so saving before and after a run gives
// the same blob.
TEST(SystemMemoryBlock, RestoredBlockSavesAsItWasBeforeAndAfterItsRun) {
  ProbeModule probe("global-block.8bf");
  probe.log().choice = 5;
  Host saver;
  loadCatalog(saver.handle, folder());
  Image image;
  ASSERT_TRUE(saver.selectAndRun("GlobalHold", image));
  const SavedBlob saved = saveState(saver.handle);
  ASSERT_EQ(saved.parameterKind(), globalMoveableKind);

  probe.log().choice = 77;
  Host restoring;
  loadCatalog(restoring.handle, folder());
  ASSERT_EQ(filterhost_set_state(restoring.handle, saved.bytes.data()), 0);
  const SavedBlob beforeRun = saveState(restoring.handle);
  EXPECT_EQ(beforeRun.parameterBytes(), saved.parameterBytes());
  EXPECT_EQ(beforeRun.parameterKind(), globalMoveableKind);
  probe.clear();
  Image again;
  ASSERT_TRUE(restoring.reapply(again));
  EXPECT_EQ(probe.selectors(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(again.bytes, image.bytes);
  const SavedBlob afterRun = saveState(restoring.handle);
  EXPECT_EQ(afterRun.parameterBytes(), saved.parameterBytes());
  EXPECT_EQ(afterRun.parameterKind(), globalMoveableKind);
}

// A static array is neither a handle of the host nor a global block: nothing is read through
// it, the blob is the plain layout with no bytes, and the host goes on.
TEST(SystemMemoryBlock, AStaticAddressIsSavedAsNoBytes) {
  ProbeModule probe("static-block.8bf");
  probe.log().choice = 3;
  Host host;
  loadCatalog(host.handle, folder());
  Image image;
  ASSERT_TRUE(host.selectAndRun("StaticHold", image)) << filterhost_last_error(host.handle);
  const SavedBlob saved = saveState(host.handle);
  ASSERT_FALSE(saved.bytes.empty()) << filterhost_last_error(host.handle);
  EXPECT_EQ(saved.parameterLength(), 0);
  EXPECT_EQ(saved.fieldsEnd(), saved.bytes.size());

  Host restoring;
  loadCatalog(restoring.handle, folder());
  ASSERT_EQ(filterhost_set_state(restoring.handle, saved.bytes.data()), 0);
  Image again;
  EXPECT_TRUE(restoring.reapply(again));
  EXPECT_EQ(again.bytes, image.bytes);  // the module's static settings are still 3's
}

// A blob saved here is restored by a second Wine process, whose reapply must reproduce this
// process's output without a dialog and without asking the plug-in for parameters: a filter
// that keeps its settings in its block, one that asks for them in a dialog in its parameters
// selector, and one that keeps them only in scripting parameters.
#include <gtest/gtest.h>

#include "DescriptorKeeper.h"
#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;
using namespace testsupport;

namespace {

// Saves the host's state, restores it in the second process and checks its output and selectors.
void expectRestoredElsewhere(const Host& host, const Image& image, const std::string& module,
                             const char* scratchName) {
  const SavedBlob saved = saveState(host.handle);
  ASSERT_FALSE(saved.bytes.empty());
  const std::string scratch = testsupport::scratchFolder(scratchName);
  const std::string blobFile = scratch + "\\saved.blob";
  const std::string outputFile = scratch + "\\output.rgb";
  ASSERT_TRUE(writeFile(blobFile, saved.bytes));
  ASSERT_EQ(testsupport::runRestorer(folder(), blobFile, outputFile, module, 120000), 0);
  EXPECT_EQ(readFile(outputFile), image.bytes);
  const std::vector<unsigned char> selectors = readFile(outputFile + ".selectors");
  EXPECT_EQ(std::string(selectors.begin(), selectors.end()), "restore ; run 2,3,4,5");
}

}  // namespace

TEST(CrossProcess, BlockSettingsRestoredInAnotherProcessReproduceTheOutput) {
  ProbeModule probe("hold400.8bf");
  Host host;
  loadCatalog(host.handle, folder());
  probe.log().choice = 11;
  Image image;
  ASSERT_TRUE(host.selectAndRun("Block400", image));
  expectRestoredElsewhere(host, image, "hold400.8bf", "state-cross-block");
}

// Its parameters selector shows a dialog, which under a display waits for a user: a restore
// that sent it would hang the second process until the guard ends it.
TEST(CrossProcess, FilterThatAsksInParametersRestoresSilently) {
  ProbeModule probe("asks.8bf");
  probe.log().dontAsk = 1;  // this process plays the user who chose the settings
  Host host;
  loadCatalog(host.handle, folder());
  probe.log().choice = 12;
  Image image;
  ASSERT_TRUE(host.selectAndRun("AskingHold", image));
  ASSERT_EQ(probe.selectors(), (std::vector<int>{1, 2, 3, 4, 5}));
  expectRestoredElsewhere(host, image, "asks.8bf", "state-cross-asks");
}

TEST(CrossProcess, DescriptorSettingsRestoredInAnotherProcessReproduceTheOutput) {
  HMODULE keeper = LoadLibraryA((folder() + "\\keeper.8bf").c_str());
  ASSERT_NE(keeper, nullptr);
  auto log = reinterpret_cast<KeeperLogAccess>(reinterpret_cast<void*>(GetProcAddress(keeper, "DescriptorKeeperLog")));
  ASSERT_NE(log, nullptr);
  log()->choice = 13;
  Host host;
  loadCatalog(host.handle, folder());
  Image image;
  ASSERT_TRUE(host.selectAndRun("Descriptor Keeper", image));
  ASSERT_NE(image.bytes, image.original());
  expectRestoredElsewhere(host, image, "keeper.8bf", "state-cross-keeper");
  filterhost_unload_filters(host.handle);
  FreeLibrary(keeper);
}

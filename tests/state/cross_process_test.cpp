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

// Where the restorer's filters run: as this process's environment says, or the one named.
enum class Where { inherited, inProcess, outOfProcess };

// Sets FILTERHOST_ISOLATION for the processes started while it lives, and puts it back.
class IsolationVariable {
 public:
  explicit IsolationVariable(Where where) {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    had_ = length > 0 && length < sizeof value;
    previous_ = had_ ? value : "";
    if (where == Where::inProcess) SetEnvironmentVariableA(name, nullptr);
    if (where == Where::outOfProcess) SetEnvironmentVariableA(name, "out-of-process");
  }
  ~IsolationVariable() { SetEnvironmentVariableA(name, had_ ? previous_.c_str() : nullptr); }
  IsolationVariable(const IsolationVariable&) = delete;
  IsolationVariable& operator=(const IsolationVariable&) = delete;

 private:
  static constexpr const char* name = "FILTERHOST_ISOLATION";
  bool had_ = false;
  std::string previous_;
};

// Runs the restorer with the filters where named and gives its exit code; -1 when it could not
// be started.
int runRestorer(const std::string& blobFile, const std::string& outputFile, const std::string& module,
                Where where = Where::inherited) {
  const IsolationVariable isolation(where);
  return testsupport::runRestorer(folder(), blobFile, outputFile, module, 120000);
}

// Saves the host's state, restores it in the second process and checks its output and selectors.
void expectRestoredElsewhere(const Host& host, const Image& image, const std::string& module, const char* scratchName) {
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

// The blob says what the filter chose, not where it ran: the same run in this process and in a
// worker saves the same block and scripting parameters, and each blob restores in a second
// process that runs its filters the other way, with the same output.
TEST(CrossProcess, ABlobRestoresWhereverTheFilterRanBeforeAndRunsNow) {
  struct Case {
    const char* module;
    const char* filter;
  };
  for (const Case& fixture : {Case{"hold400.8bf", "Block400"}, Case{"keeper.8bf", "Descriptor Keeper"}}) {
    SCOPED_TRACE(fixture.module);
    SavedBlob saved[2];
    std::vector<unsigned char> output[2];
    for (const int isolated : {0, 1}) {
      Host host;
      loadCatalog(host.handle, folder());
      ASSERT_EQ(1, filterhost_set_isolation(host.handle, isolated));
      Image image;
      ASSERT_TRUE(host.selectAndRun(fixture.filter, image)) << filterhost_last_error(host.handle);
      ASSERT_NE(image.bytes, image.original());
      output[isolated] = image.bytes;
      saved[isolated] = saveState(host.handle);
      ASSERT_FALSE(saved[isolated].bytes.empty());
    }
    EXPECT_EQ(output[0], output[1]);
    EXPECT_EQ(saved[0].parameterBytes(), saved[1].parameterBytes());
    EXPECT_EQ(saved[0].descriptor(), saved[1].descriptor());
    EXPECT_EQ(saved[0].modulePath(), saved[1].modulePath());
    EXPECT_EQ(saved[0].filterName(), saved[1].filterName());

    for (const int isolated : {0, 1}) {
      SCOPED_TRACE(isolated ? "saved out of process, restored in process"
                            : "saved in process, restored out of process");
      const std::string scratch = testsupport::scratchFolder("state-cross-where");
      const std::string blobFile = scratch + "\\saved.blob";
      const std::string outputFile = scratch + "\\output.rgb";
      ASSERT_TRUE(writeFile(blobFile, saved[isolated].bytes));
      // The restorer gives the module's log other defaults, and reads it.
      ASSERT_EQ(0,
                runRestorer(blobFile, outputFile, fixture.module, isolated ? Where::inProcess : Where::outOfProcess));
      EXPECT_EQ(readFile(outputFile), output[isolated]);
      const std::vector<unsigned char> selectors = readFile(outputFile + ".selectors");
      EXPECT_EQ(std::string(selectors.begin(), selectors.end()), "restore ; run 2,3,4,5");
    }
  }
}

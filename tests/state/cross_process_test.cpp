// A blob saved here is restored by a second Wine process, whose reapply must reproduce this
// process's output without a dialog and without asking the plug-in for parameters.
#include <gtest/gtest.h>

#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;

namespace {

// Runs the restorer and gives its exit code; -1 when it could not be started.
int runRestorer(const std::string& blobFile, const std::string& outputFile) {
  std::string commandLine = "\"" + testsupport::binFolder() + "\\state_restorer.exe\" \"" +
                            folder() + "\" \"" + blobFile + "\" \"" + outputFile + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  // A guard against a hang (a dialog nobody closes), not a measure of speed.
  const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
  DWORD exitCode = static_cast<DWORD>(-1);
  if (waited == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

}  // namespace

TEST(CrossProcess, BlobRestoredInAnotherProcessReproducesTheOutputWithoutParameters) {
  ProbeModule probe("hold400.8bf");
  Host host;
  loadCatalog(host.handle);
  probe.log().choice = 11;
  Image image;
  ASSERT_TRUE(host.selectAndRun("Block400", image));
  const SavedBlob saved = saveState(host.handle);
  ASSERT_FALSE(saved.bytes.empty());

  const std::string scratch = testsupport::scratchFolder("state-cross");
  const std::string blobFile = scratch + "\\saved.blob";
  const std::string outputFile = scratch + "\\output.rgb";
  ASSERT_TRUE(writeFile(blobFile, saved.bytes));
  ASSERT_EQ(runRestorer(blobFile, outputFile), 0);

  EXPECT_EQ(readFile(outputFile), image.bytes);
  const std::vector<unsigned char> selectors = readFile(outputFile + ".selectors");
  EXPECT_EQ(std::string(selectors.begin(), selectors.end()), "restore 1; run 2,3,4,5");
}

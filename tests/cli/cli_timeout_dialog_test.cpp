// The run watchdog does not count the time the plug-in's own dialog is open: a filter that shows
// one for three seconds, calling nothing back meanwhile, completes under --timeout 1, in the
// tool's process and in a worker, where the dialog opens in the worker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

TEST(TimeoutWithDialog, TheDialogsTimeDoesNotCount) {
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--isolate"}}) {
    SCOPED_TRACE(extra.empty() ? "in process" : "isolated");
    const std::string scratch = testsupport::scratchFolder("cli-timeout-dialog");
    ASSERT_TRUE(cli::writeImage(scratch + "\\in.png", cli::patternImage(14, 3, 3)));
    std::vector<std::string> arguments = {"run",
                                          "-p",
                                          testsupport::fixtureFolder("cli-hangs-on-width"),
                                          "-f",
                                          "Hangs On Width 13",
                                          "--timeout",
                                          "1",
                                          "--quiet",
                                          scratch + "\\in.png",
                                          "-o",
                                          scratch + "\\out.png"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const cli::Outcome outcome = cli::runTool(arguments);
    EXPECT_EQ(0, outcome.exitCode) << outcome.err;
    EXPECT_EQ("", outcome.err);
    EXPECT_FALSE(cli::fileBytes(scratch + "\\out.png").empty());
  }
}

}  // namespace

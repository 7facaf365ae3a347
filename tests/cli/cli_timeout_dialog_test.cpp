// The run watchdog does not count the time the plug-in's own dialog is open: a filter that shows
// one for three seconds, calling nothing back meanwhile, completes under --timeout 1.
#include <gtest/gtest.h>

#include <string>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

TEST(TimeoutWithDialog, TheDialogsTimeDoesNotCount) {
  const std::string scratch = testsupport::scratchFolder("cli-timeout-dialog");
  ASSERT_TRUE(cli::writeImage(scratch + "\\in.png", cli::patternImage(14, 3, 3)));
  const cli::Outcome outcome =
      cli::runTool({"run", "-p", testsupport::fixtureFolder("cli-hangs-on-width"), "-f", "Hangs On Width 13",
                    "--timeout", "1", "--quiet", scratch + "\\in.png", "-o", scratch + "\\out.png"});
  EXPECT_EQ(0, outcome.exitCode) << outcome.err;
  EXPECT_EQ("", outcome.err);
  EXPECT_FALSE(cli::fileBytes(scratch + "\\out.png").empty());
}

}  // namespace

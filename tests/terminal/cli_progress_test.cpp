// apply-filter as a child process with pipes for its output, as a script or a log would run it:
// progress as plain lines on stderr, --quiet, and the about command, whose About box is opened
// and closed under Xvfb.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/DialogDriver.h"
#include "support/TestSupport.h"

namespace {

std::string progressFixtures() { return testsupport::fixtureFolder("progress"); }
std::string aboutFixtures() { return testsupport::fixtureFolder("about"); }

// Each test writes its picture into a new scratch folder, so an out.png found there can only come
// from that test's own run. A failed ASSERT in SetUp keeps the test body from running.
class ToolProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = testsupport::scratchFolder("tool-progress");
    input = scratch + "\\in.png";
    ASSERT_TRUE(cli::writeImage(input, cli::patternImage(4, 8, 3)));
  }
  std::string scratch;
  std::string input;
};

TEST_F(ToolProgress, WithoutATerminalProgressComesAsOneLinePerQuarter) {
  // Each of the 8 strips takes longer than the library's spacing of reports: all reach the tool.
  SetEnvironmentVariableA("FILTERHOST_FIXTURE_STRIP_MS", "40");
  const cli::Outcome outcome = cli::runTool(
      {"run", "--plugins", progressFixtures(), "--filter", "Slow Strips", input, "--out", scratch + "\\out.png"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  // With 8 strips a quarter is two strips, so 25%, 50% and 75% fall after strips 2, 4 and 6. The
  // whole of stderr is compared, so a line redrawn with a bare carriage return or an extra message
  // fails too.
  EXPECT_EQ(outcome.err,
            "Slow Strips: 0%\r\nSlow Strips: 25%\r\nSlow Strips: 50%\r\nSlow Strips: 75%\r\nSlow Strips: 100%\r\n");
  // Null removes the variable, so that later tests in this process don't run with slowed strips.
  SetEnvironmentVariableA("FILTERHOST_FIXTURE_STRIP_MS", nullptr);
  // The first and the last carriage return are the same one when there is a single line end; with
  // none, both searches give npos and are equal too.
  EXPECT_EQ(outcome.out.find("\r"), outcome.out.rfind("\r")) << "stdout keeps its one line per image";
}

TEST_F(ToolProgress, AFilterThatNeverReportsStillShowsItsStartAndEnd) {
  const cli::Outcome outcome = cli::runTool(
      {"run", "--plugins", progressFixtures(), "--filter", "Calls Neither", input, "--out", scratch + "\\out.png"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  // An exact match again: no quarters may be made up between the two ends for a filter that
  // reported none.
  EXPECT_EQ(outcome.err, "Calls Neither: 0%\r\nCalls Neither: 100%\r\n");
}

TEST_F(ToolProgress, QuietPrintsNoProgress) {
  const cli::Outcome outcome = cli::runTool({"run", "--plugins", progressFixtures(), "--filter", "Slow Strips",
                                             "--quiet", input, "--out", scratch + "\\out.png"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "") << "--quiet prints only errors";
  // Silence could also come from a run that did nothing, so the output file must hold bytes.
  EXPECT_FALSE(cli::fileBytes(scratch + "\\out.png").empty());
}

class ToolAbout : public ::testing::Test {};

TEST_F(ToolAbout, ShowsTheFiltersAboutBoxAndEndsWhenItIsClosed) {
  bool closed = false;
  // The callback gets a thread id of the tool and looks there for the box by its title. It sets
  // closed only after the press, so a box that never came is told apart from a bad exit code.
  const cli::Outcome outcome = cli::runTool({"about", "--plugins", aboutFixtures(), "--filter", "Has About"}, "",
                                            [&closed](unsigned long thread) {
                                              HWND box = dialogs::waitForWindow(thread, "About Fixture");
                                              if (box == nullptr) return;
                                              dialogs::press(box, IDOK);
                                              closed = true;
                                            });
  EXPECT_TRUE(closed) << "no About box appeared";
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
}

// With its output to pipes the tool's console has no window (as under Wine in a Unix terminal):
// the About box is owned all the same, by an invisible top-level window of the tool's.
TEST_F(ToolAbout, TheAboutBoxIsOwnedByAnInvisibleWindowOfTheTool) {
  HWND owner = nullptr;
  // Each flag starts at the opposite of what is expected below, so one that the callback never
  // reached fails its check.
  bool ownerVisible = true, sameProcess = false, topLevel = false;
  const cli::Outcome outcome =
      cli::runTool({"about", "--plugins", aboutFixtures(), "--filter", "Has About"}, "", [&](unsigned long thread) {
        HWND box = dialogs::waitForWindow(thread, "About Fixture");
        if (box == nullptr) return;
        // The owner must be examined before the press: once the box is closed and the tool has
        // ended, these handles no longer name its windows.
        owner = GetWindow(box, GW_OWNER);
        if (owner != nullptr) {
          ownerVisible = IsWindowVisible(owner) != 0;
          DWORD boxProcess = 0, ownerProcess = 0;
          GetWindowThreadProcessId(box, &boxProcess);
          GetWindowThreadProcessId(owner, &ownerProcess);
          sameProcess = boxProcess == ownerProcess;
          // GA_PARENT gives the real parent and not the owner, and for a top-level window that is
          // the desktop window. A child or message-only window would give another one.
          topLevel = GetAncestor(owner, GA_PARENT) == GetDesktopWindow();
        }
        dialogs::press(box, IDOK);
      });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  // The handle is only compared with null here, as its window is gone by now. Without an owner the
  // flags below were never filled in, so the test stops.
  ASSERT_NE(owner, nullptr) << "the About box has no owner";
  EXPECT_FALSE(ownerVisible);
  EXPECT_TRUE(sameProcess);
  EXPECT_TRUE(topLevel);
}

TEST_F(ToolAbout, AFilterWithoutOneIsAnErrorAndUsageMistakesAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  // Exit code 1 stands for a command that was understood but could not be carried out, 2 for a
  // mistake in the arguments: no --filter, or --quiet, which about does not take. An empty message
  // leaves the text of stderr unchecked.
  const Case cases[] = {
      {{"about", "--plugins", aboutFixtures(), "--filter", "No About"},
       1,
       "apply-filter: No About: this filter has no About box\r\n"},
      {{"about", "--plugins", aboutFixtures(), "--filter", "Faulting About"},
       1,
       "apply-filter: Faulting About: filter 'Faulting About' crashed"},
      {{"about", "--plugins", aboutFixtures(), "--filter", "Missing"}, 1, ""},
      {{"about", "--plugins", aboutFixtures()}, 2, ""},
      {{"about", "--plugins", aboutFixtures(), "--filter", "Has About", "--quiet"}, 2, ""},
  };
  for (const Case& c : cases) {
    const cli::Outcome outcome = cli::runTool(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments.back() << ": " << outcome.err;
    if (!c.message.empty()) {
      // Only the start is compared, so text may follow the message, as after "crashed". A stderr
      // shorter than the message still fails, since substr then returns just what there is.
      EXPECT_EQ(outcome.err.substr(0, c.message.size()), c.message);
    }
  }
}

}  // namespace

// apply-filter select and the plug-in's own dialog, answered from the test process under Xvfb:
// the user's choices reach the output and the saved state; a cancel writes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "cli/CliProcess.h"
#include "support/DialogDriver.h"
#include "support/TestSupport.h"

namespace {

constexpr int redField = 1001, greenField = 1002, blueField = 1003;  // Colour Balance's edits

std::string samplePlugins() {
  const std::string bin = testsupport::binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\plugins";
}

class SelectCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = testsupport::scratchFolder("cli-dialog");
    input = scratch + "\\input.png";
    ASSERT_TRUE(cli::writeImage(input, cli::patternImage(6, 5, 3)));
  }
  std::string scratch;
  std::string input;
};

TEST_F(SelectCommand, ChosenFilterIsApplied) {
  std::atomic<bool> chosen{false};
  const cli::Outcome outcome =
      cli::runTool({"select", "--plugins", samplePlugins(), input, "--out", scratch + "\\out.png"}, "",
                   [&](unsigned long thread) { chosen = dialogs::chooseInSelectionDialog(thread, "Invert"); });
  ASSERT_TRUE(chosen);
  ASSERT_EQ(0, outcome.exitCode) << outcome.err;
  const cli::Image source = cli::readImage(input);
  const cli::Image result = cli::readImage(scratch + "\\out.png");
  ASSERT_EQ(source.pixels.size(), result.pixels.size());
  for (size_t b = 0; b < source.pixels.size(); ++b) ASSERT_EQ(255 - source.pixels[b], result.pixels[b]);
}

TEST_F(SelectCommand, CancelledSelectionWritesNothing) {
  std::atomic<bool> cancelled{false};
  const cli::Outcome outcome =
      cli::runTool({"select", "--plugins", samplePlugins(), input, "--out", scratch + "\\out.png"}, "",
                   [&](unsigned long thread) { cancelled = dialogs::cancelDialog(thread, "Select Filter"); });
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(3, outcome.exitCode) << "a cancel has an exit code of its own";
  EXPECT_NE(std::string::npos, outcome.err.find("no filter was chosen; nothing was written")) << outcome.err;
  EXPECT_TRUE(cli::fileBytes(scratch + "\\out.png").empty());
}

// The plug-in's dialog during the first run; its settings then serve the whole batch and the
// saved state, which a later run applies without any dialog. The batch runs in worker
// processes after the first image: only the first process asks (a dialog in a worker would stay
// open, unanswered, and the run would never end).
TEST_F(SelectCommand, PluginDialogSettingsServeTheBatchAndTheSavedState) {
  const std::string second = scratch + "\\second.png";
  ASSERT_TRUE(cli::writeImage(second, cli::patternImage(2, 9, 3)));
  const std::vector<std::string> more = {"third", "fourth", "fifth"};
  for (const std::string& name : more)
    ASSERT_TRUE(cli::writeImage(scratch + "\\" + name + ".png", cli::patternImage(3, 4, 3)));
  std::atomic<bool> answered{false};
  const cli::Outcome outcome =
      cli::runTool({"run", "--plugins", samplePlugins(), "--filter", "Colour Balance...", "--save-state",
                    scratch + "\\balance.state", input, second, scratch + "\\third.png", scratch + "\\fourth.png",
                    scratch + "\\fifth.png", "--out", scratch + "\\batch", "--jobs", "3"},
                   "", [&](unsigned long thread) {
                     HWND dialog = dialogs::waitForWindow(thread, "Colour Balance");
                     if (dialog == nullptr) return;
                     dialogs::typeInto(dialog, redField, "-30");
                     dialogs::typeInto(dialog, greenField, "25");
                     dialogs::typeInto(dialog, blueField, "999");  // clamped to 255
                     dialogs::press(dialog, IDOK);
                     answered = true;
                   });
  ASSERT_TRUE(answered);
  ASSERT_EQ(0, outcome.exitCode) << outcome.err;
  const int shift[3] = {-30, 25, 255};
  for (const char* name : {"input", "second", "third", "fourth", "fifth"}) {
    const cli::Image source = cli::readImage(scratch + "\\" + name + ".png");
    const cli::Image result = cli::readImage(scratch + "\\batch\\" + name + ".png");
    ASSERT_EQ(source.pixels.size(), result.pixels.size());
    for (size_t b = 0; b < source.pixels.size(); ++b)
      ASSERT_EQ(std::clamp(source.pixels[b] + shift[b % 3], 0, 255), result.pixels[b]) << name << " byte " << b;
  }
  // No driver now: a dialog would stay open, so success proves none was shown.
  const cli::Outcome later = cli::runTool({"run", "--plugins", samplePlugins(), "--state", scratch + "\\balance.state",
                                           second, "--out", scratch + "\\later.png"});
  ASSERT_EQ(0, later.exitCode) << later.err;
  EXPECT_EQ(cli::fileBytes(scratch + "\\batch\\second.png"), cli::fileBytes(scratch + "\\later.png"));
}

TEST_F(SelectCommand, CancelledPluginDialogWritesNothing) {
  const std::string out = scratch + "\\out.png";
  ASSERT_TRUE(cli::writeBytes(out, {'k', 'e', 'e', 'p'}));
  std::atomic<bool> cancelled{false};
  const cli::Outcome outcome =
      cli::runTool({"run", "--plugins", samplePlugins(), "--filter", "Colour Balance...", "--save-state",
                    scratch + "\\never.state", input, "--out", out},
                   "", [&](unsigned long thread) { cancelled = dialogs::cancelDialog(thread, "Colour Balance"); });
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(3, outcome.exitCode) << "a cancel has an exit code of its own";
  EXPECT_NE(std::string::npos, outcome.err.find("filter 'Colour Balance...' was cancelled; nothing was written"))
      << outcome.err;
  EXPECT_EQ(std::vector<uint8_t>({'k', 'e', 'e', 'p'}), cli::fileBytes(out));
  EXPECT_TRUE(cli::fileBytes(scratch + "\\never.state").empty());
}

}  // namespace

// --timeout: a filter that spins without calling anything back ends in a one-line failure, in
// process (the run is reported as hung and the tool exits), in a worker (which is ended) and in a
// batch's worker process, instead of hanging until a second Ctrl+C.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

struct TimeoutCase {
  const char* name;
  std::vector<std::string> extra;
  int images;  // the last one is 13 wide: the hang
};

void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << c.name; }

class Timeout : public ::testing::TestWithParam<TimeoutCase> {};

// In process the message is the tool's; out of process (--isolate, or the group's isolated run)
// the library's about the ended worker.
TEST_P(Timeout, ASpinningFilterFailsItsImageWithOneLine) {
  const TimeoutCase& c = GetParam();
  const std::string scratch = testsupport::scratchFolder("cli-timeout");
  std::vector<std::string> arguments = {"run",
                                        "-p",
                                        testsupport::fixtureFolder("cli-hangs-on-width"),
                                        "-f",
                                        "Hangs On Width 13",
                                        "--timeout",
                                        "2",
                                        "--quiet",
                                        "-o",
                                        scratch + "\\out\\"};
  for (int i = 0; i < c.images; ++i) {
    const std::string input = scratch + "\\img" + std::to_string(i) + ".png";
    ASSERT_TRUE(cli::writeImage(input, cli::patternImage(i + 1 == c.images ? 13 : 4, 3, 3)));
    arguments.push_back(input);
  }
  arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
  const auto started = std::chrono::steady_clock::now();
  const cli::Outcome outcome = cli::runTool(arguments);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(1, outcome.exitCode) << outcome.err;
  const std::string hung = scratch + "\\img" + std::to_string(c.images - 1) + ".png";
  EXPECT_EQ(0u, outcome.err.find("apply-filter: " + hung + ": ")) << outcome.err;
  const bool inProcess =
      outcome.err.find("hangs: it called nothing back for 2 s; nothing was written") != std::string::npos;
  const bool ended =
      outcome.err.find("called nothing back for 2000 ms and its worker process was ended") != std::string::npos;
  EXPECT_TRUE(inProcess || ended) << outcome.err;
  EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
  // Every image before the hang is written, the one that hung not.
  EXPECT_EQ(static_cast<size_t>(c.images - 1), cli::folderEntries(scratch + "\\out").size());
  EXPECT_LT(took, std::chrono::seconds(60));
}

const TimeoutCase timeoutCases[] = {
    {"InProcess", {}, 1},
    {"Isolated", {"--isolate"}, 1},
    {"BatchOfOne", {"-j", "1"}, 3},
    {"BatchWorkers", {"-j", "3"}, 6},
    {"BatchWorkersIsolated", {"-j", "3", "--isolate"}, 6},
};
INSTANTIATE_TEST_SUITE_P(Runs, Timeout, ::testing::ValuesIn(timeoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeoutOption, TakesSecondsFromZeroOn) {
  for (const char* value : {"-1", "x", "86401"}) {
    const cli::Outcome outcome = cli::runTool({"run", "-p", testsupport::samplePluginFolder(), "-f", "Invert",
                                               "--timeout", value, "in.png", "-o", "out.png"});
    EXPECT_EQ(2, outcome.exitCode) << value << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find("--timeout")) << outcome.err;
  }
}

}  // namespace

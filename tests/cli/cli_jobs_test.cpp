// --jobs: a batch in worker processes gives the same files as a serial run, prints its progress
// in input order, and stops at its first failure as a serial run does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

std::string samplePlugins() {
  const std::string bin = testsupport::binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\plugins";
}

std::string numbered(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "img%03d", i);
  return name;
}

// The "[i/n] name" of each progress line, in the order printed.
std::vector<std::string> progressOrder(const std::string& out) {
  std::vector<std::string> order;
  const std::regex line(R"(\[(\d+)/(\d+)\] (\S+) -> )");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    order.push_back((*it)[1].str() + " " + (*it)[3].str());
  return order;
}

// What stderr holds besides the progress lines of the images filtered in the tool's own process,
// which differ by --jobs.
std::string withoutProgress(const std::string& err) {
  const std::regex progress(R"(.*: \d+%\r?\n?)");
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (!std::regex_match(line, progress)) kept += line;
    at = end;
  }
  return kept;
}

TEST(ParallelBatch, TwoHundredImagesWithASavedStateMatchASerialRun) {
  const std::string scratch = testsupport::scratchFolder("cli-jobs");
  const std::string state = scratch + "\\warm.state";
  ASSERT_TRUE(cli::writeBytes(state, cli::colourBalanceState(40, -20, 7)));
  const int count = 200;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(cli::writeImage(scratch + "\\" + numbered(i) + ".png", cli::patternImage(5 + i % 17, 3 + i % 5, 3)));

  auto batch = [&](const char* jobs, const std::string& out) {
    return cli::runTool({"run", "-p", samplePlugins(), "--state", state, "img*.png", "-o", out + "\\", "-j", jobs},
                        scratch);
  };
  const cli::Outcome serial = batch("1", "serial");
  ASSERT_EQ(0, serial.exitCode) << serial.err;
  const cli::Outcome parallel = batch("6", "parallel");
  ASSERT_EQ(0, parallel.exitCode) << parallel.err;
  EXPECT_EQ("", withoutProgress(parallel.err));

  const std::vector<std::string> order = progressOrder(parallel.out);
  ASSERT_EQ(static_cast<size_t>(count), order.size()) << parallel.out;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(std::to_string(i + 1) + " " + numbered(i) + ".png", order[static_cast<size_t>(i)]);
    const std::vector<uint8_t> expected = cli::fileBytes(scratch + "\\serial\\" + numbered(i) + ".png");
    ASSERT_FALSE(expected.empty()) << numbered(i);
    ASSERT_EQ(expected, cli::fileBytes(scratch + "\\parallel\\" + numbered(i) + ".png")) << numbered(i);
  }
  EXPECT_NE(cli::fileBytes(scratch + "\\img000.png"), cli::fileBytes(scratch + "\\parallel\\img000.png"));
  EXPECT_EQ(order, progressOrder(serial.out));
  // The state and the catalog cache handed to the workers are gone with the batch.
  wchar_t temporary[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temporary);
  for (const wchar_t* pattern : {L"apply-filter-*.state", L"apply-filter-*.catalog*"}) {
    WIN32_FIND_DATAW found;
    HANDLE left = FindFirstFileW((std::wstring(temporary) + pattern).c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, left) << "a batch left a temporary file behind";
    if (left != INVALID_HANDLE_VALUE) FindClose(left);
  }
}

TEST(ParallelBatch, FirstFailureStopsTheWorkersAndIsReportedAsInASerialRun) {
  const std::string scratch = testsupport::scratchFolder("cli-jobs-failure");
  const int count = 120, bad = 30;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(cli::writeImage(scratch + "\\" + numbered(i) + ".png", cli::patternImage(i == bad ? 13 : 4, 4, 3)));
  const std::string plugins = testsupport::fixtureFolder("cli-fails-on-width");
  std::string serialError;
  for (const char* jobs : {"1", "4"}) {
    const std::string out = std::string("out-") + jobs;
    const cli::Outcome outcome = cli::runTool(
        {"run", "-p", plugins, "-f", "Fails On Width 13", "img*.png", "-o", out + "/", "--jobs", jobs}, scratch);
    EXPECT_EQ(1, outcome.exitCode) << jobs;
    const std::string err = withoutProgress(outcome.err);
    const std::string expected = "apply-filter: " + numbered(bad) + ".png: filter 'Fails On Width 13' failed";
    EXPECT_EQ(0u, err.find(expected)) << jobs << ": " << outcome.err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << outcome.err;
    // The same line as one image at a time.
    if (serialError.empty()) serialError = err;
    EXPECT_EQ(serialError, err);
    const std::vector<std::string> order = progressOrder(outcome.out);
    ASSERT_EQ(static_cast<size_t>(bad), order.size()) << jobs << "\n" << outcome.out;
    for (int i = 0; i < bad; ++i) EXPECT_EQ(std::to_string(i + 1) + " " + numbered(i) + ".png", order[i]);
    // What was written is what the progress lines say: the images before the failure, and
    // nothing else (no image after it that a worker finished early, no staged file).
    std::vector<std::string> written;
    for (int i = 0; i < bad; ++i) written.push_back(numbered(i) + ".png");
    std::vector<std::string> entries = cli::folderEntries(scratch + "\\" + out);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(written, entries) << jobs;
  }
}

}  // namespace

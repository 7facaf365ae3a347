// Filters that damage the process heap: in process, the tool ends with exit code 1 and one line
// saying the heap is damaged and since which filter, instead of hanging in the platform's crash
// handling; isolated, only the worker is lost and the tool reports it as any crash. Nothing is
// written either way.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

struct HeapCase {
  const char* filter;
  // Whether the damage faults in the heap code whatever else the process allocated. An overrun
  // lands on whatever blocks lie after the plug-in's, which depends on every thread's earlier
  // allocations (the run's watch is one): in process it may fault, do no harm, hang in the heap
  // or crash Wine itself, so only its isolated run is certain.
  bool certainInProcess;
};

void PrintTo(const HeapCase& row, std::ostream* out) { *out << row.filter; }

// Under Wine a free of an address the heap never gave out is refused and damages nothing, so
// only these two kinds damage it.
const HeapCase cases[] = {{"Heap Overrun", false}, {"Heap Double Free", true}};

class HeapDamage : public ::testing::TestWithParam<HeapCase> {};

TEST_P(HeapDamage, InProcessTheToolEndsWithItsMessageAndIsolatedOnlyTheWorkerIsLost) {
  const std::string scratch = testsupport::scratchFolder("heap");
  const std::string input = scratch + "\\input.png";
  ASSERT_TRUE(cli::writeImage(input, cli::patternImage(5, 4, 3)));
  const std::string folder = testsupport::fixtureFolder("faults-heap");
  const std::string filter = GetParam().filter;
  for (const bool isolate : {false, true}) {
    if (!isolate && !GetParam().certainInProcess) continue;
    SCOPED_TRACE(isolate ? "isolated" : "in process");
    const std::string out = scratch + (isolate ? "\\isolated.png" : "\\in-process.png");
    std::vector<std::string> arguments = {"run", "--plugins", folder, "--filter", filter,
                                          input, "--out",     out,    "--quiet"};
    if (isolate) arguments.insert(arguments.begin() + 1, "--isolate");
    const cli::Outcome outcome = cli::runTool(arguments);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    if (isolate) {
      EXPECT_EQ(outcome.err.rfind("apply-filter: " + input + ": filter '" + filter + "' ", 0), 0u) << outcome.err;
      EXPECT_NE(outcome.err.find("worker process"), std::string::npos) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err.rfind("filterhost: the process heap is damaged (", 0), 0u) << outcome.err;
      EXPECT_NE(outcome.err.find("since filter '" + filter + "' ran in this process; the process was ended"),
                std::string::npos)
          << outcome.err;
    }
    EXPECT_TRUE(cli::fileBytes(out).empty()) << "no output may be written";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeapDamage, ::testing::ValuesIn(cases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.filter; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
});

}  // namespace

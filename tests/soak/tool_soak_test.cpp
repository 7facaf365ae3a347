// The tool under adversarial inputs, many times over: cut-short and oversized TGAs, batches that
// fail or hang at a random image, filters that spin without calling back (in process and in a
// worker) and filters that end their worker. Each run is checked for its exit code and for its
// outputs being exactly the images before the one that stopped it. The figures: tried, survived
// cleanly, data lost (an output missing, or one written that should not be), tool crashed (an
// exit code the tool never gives), hangs (a run the watchdog did not end within a minute).
// SOAK_ROUNDS in the environment sets the rounds (CI: the default, a few minutes at most).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

struct Figures {
  int tried = 0, survived = 0, dataLost = 0, crashed = 0, hangs = 0;
};

// Runs the tool with its output thrown away; -1 when it had to be ended after limitMs.
int runLimited(const std::vector<std::string>& arguments, const std::string& folder, DWORD limitMs) {
  std::wstring command = L"\"" + cli::widen(testsupport::binFolder() + "\\apply-filter.exe") + L"\"";
  for (const std::string& argument : arguments) command += L" \"" + cli::widen(argument) + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION tool{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      cli::widen(folder).c_str(), &startup, &tool);
  CloseHandle(nul);
  if (!started) return -2;
  CloseHandle(tool.hThread);
  int result = -1;
  if (WaitForSingleObject(tool.hProcess, limitMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(tool.hProcess, &code);
    result = static_cast<int>(code);
  } else {
    TerminateProcess(tool.hProcess, 9);
    WaitForSingleObject(tool.hProcess, 10000);
  }
  CloseHandle(tool.hProcess);
  return result;
}

std::vector<uint8_t> tga(uint16_t width, uint16_t height, uint8_t kind, size_t dataBytes) {
  std::vector<uint8_t> bytes = {0,
                                0,
                                kind,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                uint8_t(width),
                                uint8_t(width >> 8),
                                uint8_t(height),
                                uint8_t(height >> 8),
                                24,
                                0x20};
  bytes.resize(bytes.size() + dataBytes, 0x77);
  return bytes;
}

// One adversarial run: its arguments over a scratch folder it fills, and the outputs that must
// be there afterwards (every other file in out\ is data that should not have been written).
struct ToolRun {
  std::vector<std::string> arguments;
  std::vector<std::string> expectedOutputs;
  int expectedExit = 1;
};

std::string hangsFolder() { return testsupport::fixtureFolder("cli-hangs-on-width"); }
std::string failsFolder() { return testsupport::fixtureFolder("cli-fails-on-width"); }

// A batch of count images whose image `bad` is 13 wide (the filter fails or hangs on it).
ToolRun batchStoppingAt(const std::string& scratch, const std::string& plugins, const char* filter, int count, int bad,
                        const std::vector<std::string>& extra) {
  ToolRun run;
  run.arguments = {"run", "-p", plugins, "-f", filter, "--quiet", "--timeout", "1", "-o", "out/"};
  for (int i = 0; i < count; ++i) {
    const std::string name = "img" + std::to_string(100 + i) + ".png";
    cli::writeImage(scratch + "\\" + name, cli::patternImage(i == bad ? 13 : 4 + i % 3, 3, 3));
    run.arguments.push_back(name);
    if (i < bad) run.expectedOutputs.push_back(name);
  }
  run.arguments.insert(run.arguments.end(), extra.begin(), extra.end());
  return run;
}

using Make = std::function<ToolRun(const std::string& scratch, std::mt19937& random)>;

struct Adversary {
  const char* name;
  Make make;
};

const Adversary adversaries[] = {
    {"cut-short TGA",
     [](const std::string& scratch, std::mt19937& random) {
       std::vector<uint8_t> bytes = tga(40, 30, random() % 2 ? 2 : 10, 40 * 30 * 3);
       bytes.resize(18 + random() % (bytes.size() - 18 - 1));
       if (bytes[2] == 10) bytes.resize(std::min<size_t>(bytes.size(), 18 + 8));  // packets of 0x77: run-length
       cli::writeBytes(scratch + "\\in.tga", bytes);
       return ToolRun{{"run", "-p", testsupport::samplePluginFolder(), "-f", "Invert", "in.tga", "-o", "out\\in.png"},
                      {}};
     }},
    {"oversized TGA",
     [](const std::string& scratch, std::mt19937& random) {
       cli::writeBytes(scratch + "\\in.tga", tga(static_cast<uint16_t>(20000 + random() % 40000),
                                                 static_cast<uint16_t>(20000 + random() % 40000), 2, 100));
       return ToolRun{{"run", "-p", testsupport::samplePluginFolder(), "-f", "Invert", "in.tga", "-o", "out\\in.png"},
                      {}};
     }},
    {"batch failing at a random image",
     [](const std::string& scratch, std::mt19937& random) {
       return batchStoppingAt(scratch, failsFolder(), "Fails On Width 13", 24, 1 + static_cast<int>(random() % 23),
                              {"-j", "4"});
     }},
    {"hang in process",
     [](const std::string& scratch, std::mt19937&) {
       return batchStoppingAt(scratch, hangsFolder(), "Hangs On Width 13", 1, 0, {});
     }},
    {"hang in a worker",
     [](const std::string& scratch, std::mt19937&) {
       return batchStoppingAt(scratch, hangsFolder(), "Hangs On Width 13", 1, 0, {"--isolate"});
     }},
    {"batch hanging at a random image",
     [](const std::string& scratch, std::mt19937& random) {
       return batchStoppingAt(scratch, hangsFolder(), "Hangs On Width 13", 10, 1 + static_cast<int>(random() % 9),
                              {"-j", "3"});
     }},
    {"worker ended by its filter",
     [](const std::string& scratch, std::mt19937& random) {
       cli::writeImage(scratch + "\\in.png", cli::patternImage(5, 4, 3));
       const char* filters[] = {"Process Exit", "Heap Smasher", "Stack Overflow"};
       return ToolRun{{"run", "-p", testsupport::fixtureFolder("isolation"), "-f", filters[random() % 3], "--isolate",
                       "in.png", "-o", "out\\in.png"},
                      {}};
     }},
};

TEST(ToolSoak, AdversarialRunsLoseNoDataCrashNothingAndNeverHang) {
  const char* rounds = std::getenv("SOAK_ROUNDS");
  const int roundCount = rounds != nullptr ? std::max(1, std::atoi(rounds)) : 8;
  std::mt19937 random(20270103);
  Figures all;
  for (int round = 0; round < roundCount; ++round) {
    for (const Adversary& adversary : adversaries) {
      const std::string scratch = testsupport::scratchFolder("tool-soak");
      CreateDirectoryW(cli::widen(scratch + "\\out").c_str(), nullptr);
      const ToolRun run = adversary.make(scratch, random);
      const int exitCode = runLimited(run.arguments, scratch, 60000);
      ++all.tried;
      std::vector<std::string> written = cli::folderEntries(scratch + "\\out");
      std::sort(written.begin(), written.end());
      const bool dataRight = written == run.expectedOutputs;
      if (exitCode == -1)
        ++all.hangs;
      else if (exitCode != 0 && exitCode != 1 && exitCode != 2 && exitCode != 3)
        ++all.crashed;
      if (!dataRight) ++all.dataLost;
      if (exitCode == run.expectedExit && dataRight)
        ++all.survived;
      else
        std::fprintf(stderr, "%s (round %d): exit %d, %zu files of %zu expected\n", adversary.name, round, exitCode,
                     written.size(), run.expectedOutputs.size());
    }
  }
  std::printf("tool soak: tried %d, survived cleanly %d, data lost %d, tool crashed %d, hangs %d\n", all.tried,
              all.survived, all.dataLost, all.crashed, all.hangs);
  EXPECT_EQ(all.tried, all.survived);
  EXPECT_EQ(0, all.dataLost);
  EXPECT_EQ(0, all.crashed);
  EXPECT_EQ(0, all.hangs);
}

}  // namespace

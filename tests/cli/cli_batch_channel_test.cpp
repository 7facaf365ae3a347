// The batch workers' channel cannot be taken over: a process that made, before the tool started,
// the pipe names that the system's anonymous pipes of the tool would get (its process id and a
// counter) neither makes the batch fail nor hears from it; one that opens the tool's pipes it can
// list to replay a worker's lines gets none open; and the files are a serial run's.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

std::string samplePlugins() {
  const std::string bin = testsupport::binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\plugins";
}

// A server instance under a name taken first, waiting for anyone to connect.
struct Squat {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  OVERLAPPED waiting{};
};

TEST(BatchChannel, ASquatterOfThePipeNamesNeitherStopsNorHearsTheBatch) {
  const std::string scratch = testsupport::scratchFolder("cli-jobs-squat");
  const std::string state = scratch + "\\warm.state";
  ASSERT_TRUE(cli::writeBytes(state, cli::colourBalanceState(30, -10, 5)));
  const int count = 16;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(
        cli::writeImage(scratch + "\\img" + std::to_string(100 + i) + ".png", cli::patternImage(6, 4 + i % 3, 3)));
  const cli::Outcome serial = cli::runTool(
      {"run", "-p", samplePlugins(), "--state", state, "img*.png", "-o", "serial\\", "-j", "1", "-q"}, scratch);
  ASSERT_EQ(0, serial.exitCode) << serial.err;

  std::wstring command = L"\"" + cli::widen(testsupport::binFolder() + "\\apply-filter.exe") + L"\" run -p \"" +
                         cli::widen(samplePlugins()) + L"\" --state warm.state img*.png -o parallel\\ -j 4 -q";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION tool{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                             nullptr, cli::widen(scratch).c_str(), &startup, &tool));
  // The names of the system's anonymous pipes, as Windows and Wine make them, for the counters a
  // batch of four processes would use.
  std::vector<Squat> squats;
  for (unsigned counter = 1; counter <= 48; ++counter) {
    wchar_t names[2][96];
    std::swprintf(names[0], 96, L"\\\\.\\pipe\\Win32.Pipes.%08lu.%08u", tool.dwProcessId, counter);
    std::swprintf(names[1], 96, L"\\\\.\\pipe\\Win32Pipes.%08lx.%08x", tool.dwProcessId, counter);
    for (const wchar_t* name : names) {
      for (int instance = 0; instance < 2; ++instance) {
        Squat squat;
        squat.pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                      PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        if (squat.pipe == INVALID_HANDLE_VALUE) continue;
        squat.waiting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!ConnectNamedPipe(squat.pipe, &squat.waiting) && GetLastError() == ERROR_PIPE_CONNECTED)
          SetEvent(squat.waiting.hEvent);
        squats.push_back(squat);
      }
    }
  }
  ASSERT_FALSE(squats.empty());
  // A replayer as well: while the batch runs it opens every pipe of the tool's it can list and
  // writes a worker's greeting and answer into it, as another worker once sent them. (Wine lists
  // no pipes: there the random names leave it nothing to open.)
  std::atomic<bool> batchOver{false};
  std::atomic<int> listed{0}, opened{0};
  std::thread replayer([&] {
    while (!batchOver) {
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileW(L"\\\\.\\pipe\\*", &found);
      if (search != INVALID_HANDLE_VALUE) {
        do {
          const std::wstring name = found.cFileName;
          if (name.rfind(L"apply-filter-", 0) != 0) continue;
          ++listed;
          HANDLE pipe =
              CreateFileW((L"\\\\.\\pipe\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          if (pipe == INVALID_HANDLE_VALUE) continue;
          ++opened;
          const char forged[] = "started\nok\t1\t5\t\n";
          DWORD written = 0;
          WriteFile(pipe, forged, sizeof forged - 1, &written, nullptr);
          CloseHandle(pipe);
        } while (FindNextFileW(search, &found));
        FindClose(search);
      }
      Sleep(5);
    }
  });
  ResumeThread(tool.hThread);
  CloseHandle(tool.hThread);
  const DWORD ended = WaitForSingleObject(tool.hProcess, 120000);
  batchOver = true;
  replayer.join();
  std::printf("the replayer listed %d of the tool's pipes and opened %d\n", listed.load(), opened.load());
  EXPECT_EQ(0, opened.load());
  ASSERT_EQ(WAIT_OBJECT_0, ended);
  DWORD exitCode = 99;
  GetExitCodeProcess(tool.hProcess, &exitCode);
  CloseHandle(tool.hProcess);
  int heard = 0;
  for (Squat& squat : squats) {
    if (WaitForSingleObject(squat.waiting.hEvent, 0) == WAIT_OBJECT_0) ++heard;
    CancelIo(squat.pipe);
    CloseHandle(squat.pipe);
    CloseHandle(squat.waiting.hEvent);
  }
  EXPECT_EQ(0u, exitCode);
  EXPECT_EQ(0, heard) << "of " << squats.size() << " squatted pipes";
  for (int i = 0; i < count; ++i) {
    const std::string name = "\\img" + std::to_string(100 + i) + ".png";
    const std::vector<uint8_t> expected = cli::fileBytes(scratch + "\\serial" + name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(expected, cli::fileBytes(scratch + "\\parallel" + name)) << name;
  }
}

}  // namespace

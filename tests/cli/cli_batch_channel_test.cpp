// The batch workers' channel cannot be taken over. The tool's batch pipes were once the system's
// anonymous pipes, whose names are the tool's process id and a counter: a process of the same
// user that made those names first, in the very mode of a pipe's reading end, got the writing ends
// connected to instances of its own, read what the tool and its workers sent (a worker's greeting
// first) and passed it on to the real ends, in the middle of every channel. Here such a process
// squats the names before the tool starts and sits in the middle of whatever reaches it: the batch
// must neither fail nor reach it. One that opens the tool's pipes it can list, to replay a
// worker's lines, gets none open; and the files are a serial run's.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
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
  std::wstring name;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  OVERLAPPED waiting{};
  bool reached = false;
};

// What reached the squats: the connections, the bytes passed on, the first line of each.
struct Overheard {
  std::mutex mutex;
  int connections = 0;
  size_t bytes = 0;
  std::vector<std::string> firstLines;
};

// Once the tool's end reached the squat: opens the name itself, which now reaches the instance the
// tool made, and passes on every byte the tool's end writes.
void sitInTheMiddle(Squat& squat, Overheard& heard, const std::atomic<bool>& over) {
  HANDLE onward = CreateFileW(squat.name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  OVERLAPPED reading{};
  reading.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string first;
  bool firstDone = false;
  while (!over) {
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(squat.pipe, chunk, sizeof chunk, &got, &reading)) {
      if (GetLastError() != ERROR_IO_PENDING) break;
      while (!over && WaitForSingleObject(reading.hEvent, 20) == WAIT_TIMEOUT) {}
      if (over) {
        CancelIo(squat.pipe);
        GetOverlappedResult(squat.pipe, &reading, &got, TRUE);
        break;
      }
      if (!GetOverlappedResult(squat.pipe, &reading, &got, FALSE)) break;
    }
    for (DWORD i = 0; i < got && !firstDone; ++i) {
      if (chunk[i] == '\n') {
        firstDone = true;
      } else {
        first += chunk[i];
      }
    }
    {
      std::lock_guard<std::mutex> lock(heard.mutex);
      heard.bytes += got;
    }
    DWORD written = 0;
    if (onward != INVALID_HANDLE_VALUE && got > 0) WriteFile(onward, chunk, got, &written, nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    heard.firstLines.push_back(first);
  }
  CloseHandle(reading.hEvent);
  if (onward != INVALID_HANDLE_VALUE) CloseHandle(onward);
}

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
  // batch of four processes would use, in the mode of a pipe's reading end: in any other mode the
  // system passes a squatted name by.
  std::vector<std::unique_ptr<Squat>> squats;
  for (unsigned counter = 1; counter <= 48; ++counter) {
    wchar_t names[2][96];
    std::swprintf(names[0], 96, L"\\\\.\\pipe\\Win32.Pipes.%08lu.%08u", tool.dwProcessId, counter);
    std::swprintf(names[1], 96, L"\\\\.\\pipe\\Win32Pipes.%08lx.%08x", tool.dwProcessId, counter);
    for (const wchar_t* name : names) {
      auto squat = std::make_unique<Squat>();
      squat->name = name;
      squat->pipe = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
      if (squat->pipe == INVALID_HANDLE_VALUE) continue;
      squat->waiting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (!ConnectNamedPipe(squat->pipe, &squat->waiting) && GetLastError() == ERROR_PIPE_CONNECTED)
        SetEvent(squat->waiting.hEvent);
      squats.push_back(std::move(squat));
    }
  }
  ASSERT_FALSE(squats.empty());
  // The one in the middle: as soon as a squat is reached, it passes the bytes on.
  std::atomic<bool> batchOver{false};
  Overheard heard;
  std::vector<std::thread> middles;
  std::thread watcher([&] {
    while (!batchOver) {
      for (auto& squat : squats) {
        if (squat->reached || WaitForSingleObject(squat->waiting.hEvent, 0) != WAIT_OBJECT_0) continue;
        squat->reached = true;
        {
          std::lock_guard<std::mutex> lock(heard.mutex);
          ++heard.connections;
        }
        middles.emplace_back(sitInTheMiddle, std::ref(*squat), std::ref(heard), std::cref(batchOver));
      }
      Sleep(1);
    }
  });
  // A replayer as well: while the batch runs it opens every pipe of the tool's it can list and
  // writes a worker's greeting and answer into it, as another worker once sent them. (Wine lists
  // no pipes: there the names' prediction above is the attack.)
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
  watcher.join();
  for (std::thread& middle : middles) middle.join();
  std::printf("the replayer listed %d of the tool's pipes and opened %d\n", listed.load(), opened.load());
  std::printf("%d of %d squatted pipes were reached, %zu bytes passed through them\n", heard.connections,
              static_cast<int>(squats.size()), heard.bytes);
  for (const std::string& line : heard.firstLines) std::printf("  overheard first: %s\n", line.c_str());
  EXPECT_EQ(0, opened.load());
  ASSERT_EQ(WAIT_OBJECT_0, ended);
  DWORD exitCode = 99;
  GetExitCodeProcess(tool.hProcess, &exitCode);
  CloseHandle(tool.hProcess);
  for (auto& squat : squats) {
    // One reached after the watcher's last look counts too.
    if (!squat->reached && WaitForSingleObject(squat->waiting.hEvent, 0) == WAIT_OBJECT_0) ++heard.connections;
    CancelIo(squat->pipe);
    CloseHandle(squat->pipe);
    CloseHandle(squat->waiting.hEvent);
  }
  EXPECT_EQ(0u, exitCode);
  EXPECT_EQ(0, heard.connections) << "the batch reached a squatter, which read " << heard.bytes << " bytes";
  for (int i = 0; i < count; ++i) {
    const std::string name = "\\img" + std::to_string(100 + i) + ".png";
    const std::vector<uint8_t> expected = cli::fileBytes(scratch + "\\serial" + name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(expected, cli::fileBytes(scratch + "\\parallel" + name)) << name;
  }
}

}  // namespace

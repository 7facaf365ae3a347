// A worker ends with the process that started it, however that process ends, also while the
// plug-in in the worker spins and never returns to the worker's loop: the process is killed from
// outside (as a test runner's timeout does) while the worker spins or just as it starts, exits,
// or crashes. A worker left behind would spin on in the Wine prefix after its test had ended.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <string>

#include "isolation/IsolationSupport.h"
#include "isolation/WorkerChild.h"
#include "support/TestSupport.h"

namespace {

// Owns a handle.
struct Owned {
  HANDLE handle = nullptr;
  ~Owned() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

// Whether the process has an environment block yet: its first thread has told the Wine server
// who it is, and is now held suspended until CreateProcess lets it run. Before that point, under
// Wine, a process whose creator is killed can be left as a bare unix process that Windows no
// longer sees and nothing ever ends, holding the test runner's pipe; that is Wine's own race, not
// what this test is about.
bool registered(HANDLE process) {
  using QueryFunction = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  return process != nullptr && query != nullptr &&
         query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) >= 0 && basic.PebBaseAddress != nullptr;
}

// The event the endless-loop fixture sets in its worker before it spins.
HANDLE spinningEvent(DWORD workerId) {
  const std::string name = "filterhost-spinning-" + std::to_string(workerId);
  return CreateEventA(nullptr, TRUE, FALSE, name.c_str());
}

enum class Ending { killedAsTheWorkerStarts, killedWhileItSpins, exits, crashes };

struct LifetimeCase {
  Ending ending;
  const char* argument;  // the parent's own way to end, or "killed" when the test ends it
  const char* name;
};

// Killed as the worker starts: the parent is ended the moment its worker has been made, which is
// inside CreateProcess, before the worker's first thread was let run.
const LifetimeCase lifetimeCases[] = {
    {Ending::killedAsTheWorkerStarts, "killed", "killed as its worker starts"},
    {Ending::killedWhileItSpins, "killed", "killed while its worker spins"},
    {Ending::exits, "exits", "exits while its worker spins"},
    {Ending::crashes, "crashes", "crashes while its worker spins"},
};

// These waits only keep a broken case from hanging the test; none is a measure of speed.
constexpr DWORD startLimitMs = 60000;
constexpr DWORD endLimitMs = 30000;

void checkWorkerEndsWithItsParent(int addressBits, const LifetimeCase& lifetime) {
  // The test's own job ends the parent and its worker if this test fails half-way.
  Owned job{CreateJobObjectA(nullptr, nullptr)};
  ASSERT_NE(nullptr, job.handle);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.handle, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  std::string commandLine = "\"" + testsupport::binFolder() + "\\worker_parent.exe\" \"" +
                            isolation::hostileFolder(addressBits) + "\" " + lifetime.argument;
  // No standard handles: under Wine a child otherwise gets the test's own, the test runner's
  // pipes, and a worker process caught half-made by the kill can keep them open after the test
  // has ended, so that the runner waits for the test until its time is up.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nullptr;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                             &startup, &started));
  Owned parent{started.hProcess};
  Owned parentThread{started.hThread};
  AssignProcessToJobObject(job.handle, parent.handle);
  ResumeThread(parentThread.handle);

  DWORD workerId = 0;
  const ULONGLONG startDeadline = GetTickCount64() + startLimitMs;
  while ((workerId = workerchild::workerOf(started.dwProcessId)) == 0 && GetTickCount64() < startDeadline &&
         WaitForSingleObject(parent.handle, 0) == WAIT_TIMEOUT) {
    Sleep(lifetime.ending == Ending::killedAsTheWorkerStarts ? 0 : 10);
  }
  Owned worker{workerId != 0
                   ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, workerId)
                   : nullptr};
  if (lifetime.ending == Ending::killedAsTheWorkerStarts) {
    while (worker.handle != nullptr && !registered(worker.handle) && GetTickCount64() < startDeadline &&
           WaitForSingleObject(parent.handle, 0) == WAIT_TIMEOUT) {
      Sleep(0);
    }
    TerminateProcess(parent.handle, 1);
  }
  ASSERT_NE(0u, workerId) << "the parent started no worker";
  if (worker.handle == nullptr) {
    EXPECT_EQ(Ending::killedAsTheWorkerStarts, lifetime.ending) << "the worker ended before it spun";
    return;  // already gone with its parent
  }

  if (lifetime.ending == Ending::killedWhileItSpins) {
    Owned spinning{spinningEvent(workerId)};
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(spinning.handle, startLimitMs)) << "the worker never ran the plug-in";
    TerminateProcess(parent.handle, 1);
  }
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(parent.handle, startLimitMs)) << "the parent did not end";
  if (lifetime.ending == Ending::exits) {
    DWORD code = 0;
    GetExitCodeProcess(parent.handle, &code);
    EXPECT_EQ(5u, code) << "the parent ended before its worker spun";
  }

  const DWORD waited = WaitForSingleObject(worker.handle, endLimitMs);
  EXPECT_EQ(WAIT_OBJECT_0, waited) << "the worker outlived its parent";
  if (waited != WAIT_OBJECT_0) TerminateProcess(worker.handle, 1);
}

class WorkerLifetime : public testing::TestWithParam<int> {};

TEST_P(WorkerLifetime, WorkerEndsWithItsParent) {
  const int addressBits = GetParam();
  if (addressBits == 32 && !isolation::fileExists(isolation::hostileFolder(32) + "\\isolation_hostile.8bf")) {
    GTEST_SKIP() << "no 32-bit build";
  }
  for (const LifetimeCase& lifetime : lifetimeCases) {
    SCOPED_TRACE(lifetime.name);
    checkWorkerEndsWithItsParent(addressBits, lifetime);
  }
}

INSTANTIATE_TEST_SUITE_P(AddressSizes, WorkerLifetime, testing::Values(64, 32),
                         [](const testing::TestParamInfo<int>& info) { return "Bits" + std::to_string(info.param); });

}  // namespace

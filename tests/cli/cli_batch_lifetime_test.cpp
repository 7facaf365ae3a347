// Every process of a batch ends with the tool, whatever ends it: killed while its workers spin
// inside a filter that never returns, the tool takes them with it.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

// The workers descended from rootId (batch workers, and their filter workers when isolated),
// opened so that their ids cannot be taken by others.
std::map<DWORD, HANDLE> descendantsOf(DWORD rootId, std::map<DWORD, HANDLE> known) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return known;
  std::vector<std::pair<DWORD, DWORD>> parents;  // process, parent
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // The tool's and the library's workers only: ids are reused, and a parent id may name a
    // process that ended and whose id went to one of the system's.
    const std::wstring name = entry.szExeFile;
    if (name == L"apply-filter.exe" || name == L"filterhost-worker.exe" || name == L"filterhost-worker32.exe")
      parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
  }
  CloseHandle(snapshot);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [id, parent] : parents) {
      if (known.count(id) || (parent != rootId && !known.count(parent))) continue;
      if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)) {
        known[id] = process;
        grew = true;
      }
    }
  }
  return known;
}

bool spinning(DWORD processId) {
  const std::string name = "filterhost-spinning-" + std::to_string(processId);
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
  if (event == nullptr) return false;
  const bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return set;
}

TEST(BatchLifetime, KillingTheToolEndsEveryWorkerInsideAFilter) {
  const std::string scratch = testsupport::scratchFolder("cli-jobs-lifetime");
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(
        cli::writeImage(scratch + "\\img" + std::to_string(i) + ".png", cli::patternImage(i == 0 ? 4 : 13, 3, 3)));
  std::wstring command = L"\"" + cli::widen(testsupport::binFolder() + "\\apply-filter.exe") + L"\" run -p \"" +
                         cli::widen(testsupport::fixtureFolder("cli-hangs-on-width")) +
                         L"\" -f \"Hangs On Width 13\" img*.png -o out\\ -j 5 --quiet";
  // A killed tool leaves its temporary files: they go to a folder of this test's.
  const std::wstring temporary = cli::widen(scratch + "\\temp");
  CreateDirectoryW(temporary.c_str(), nullptr);
  std::wstring environment;
  for (const wchar_t* variable = GetEnvironmentStringsW(); *variable; variable += wcslen(variable) + 1) {
    const std::wstring entry = variable;
    if (_wcsnicmp(entry.c_str(), L"TMP=", 4) != 0 && _wcsnicmp(entry.c_str(), L"TEMP=", 5) != 0)
      environment += entry + L'\0';
  }
  environment += L"TMP=" + temporary + L'\0' + L"TEMP=" + temporary + L'\0';
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION tool{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                             CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                             cli::widen(scratch).c_str(), &startup, &tool));
  CloseHandle(tool.hThread);
  // Until the workers given the images 13 wide spin in the filter (the tool may take one too).
  std::map<DWORD, HANDLE> workers;
  int spinningWorkers = 0;
  for (int tries = 0; tries < 600 && spinningWorkers < 3; ++tries) {
    Sleep(50);
    workers = descendantsOf(tool.dwProcessId, std::move(workers));
    spinningWorkers = 0;
    for (const auto& [id, process] : workers) spinningWorkers += spinning(id) ? 1 : 0;
  }
  EXPECT_GE(spinningWorkers, 3) << workers.size() << " workers";
  TerminateProcess(tool.hProcess, 9);
  WaitForSingleObject(tool.hProcess, 10000);
  CloseHandle(tool.hProcess);
  int survivors = 0;
  for (const auto& [id, process] : workers) {
    if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) {
      ++survivors;
      std::fprintf(stderr, "process %lu outlived the tool\n", id);
      TerminateProcess(process, 9);
    }
    CloseHandle(process);
  }
  EXPECT_EQ(0, survivors) << "of " << workers.size() << " workers";
}

}  // namespace

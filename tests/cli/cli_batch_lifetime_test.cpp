// Every process of a batch ends with the tool, whatever ends it: killed while its workers spin
// inside a filter that never returns, the tool takes them with it. What a killed batch leaves
// (its staged outputs, partial writes, the state and catalog in the temporary folder) the next
// run into the same folders removes, and nothing else: files that only look alike stay.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fstream>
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

// The environment of this process with TMP and TEMP set to folder.
std::wstring environmentWithTemporary(const std::wstring& folder) {
  std::wstring environment;
  for (const wchar_t* variable = GetEnvironmentStringsW(); *variable; variable += wcslen(variable) + 1) {
    const std::wstring entry = variable;
    if (_wcsnicmp(entry.c_str(), L"TMP=", 4) != 0 && _wcsnicmp(entry.c_str(), L"TEMP=", 5) != 0)
      environment += entry + L'\0';
  }
  return environment + L"TMP=" + folder + L'\0' + L"TEMP=" + folder + L'\0';
}

// Waits for the process and every worker of it opened in workers; kills what outlives it.
void awaitAll(HANDLE tool, const std::map<DWORD, HANDLE>& workers) {
  WaitForSingleObject(tool, 10000);
  for (const auto& [id, process] : workers) {
    if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 9);
    CloseHandle(process);
  }
}

std::vector<std::string> entriesWith(const std::string& folder, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& name : cli::folderEntries(folder))
    if (name.find(part) != std::string::npos) found.push_back(name);
  std::sort(found.begin(), found.end());
  return found;
}

// This process's mark as the tool writes it, with the machine part of another name's mark.
std::string liveMark(const std::string& machine) {
  FILETIME created{}, exited{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  char text[80];
  std::snprintf(text, sizeof text, "apply-filter-%s-%lu-%08lx%08lx", machine.c_str(), GetCurrentProcessId(),
                created.dwHighDateTime, created.dwLowDateTime);
  return text;
}

TEST(BatchLifetime, TheNextRunRemovesWhatAKilledBatchLeftAndNothingElse) {
  const std::string scratch = testsupport::scratchFolder("cli-jobs-killed-leftovers");
  const std::string out = scratch + "\\out", temporary = scratch + "\\temp";
  // The first image is done at once; the second spins in whichever process takes it; the others
  // are done and staged behind it.
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(
        cli::writeImage(scratch + "\\img" + std::to_string(i) + ".png", cli::patternImage(i == 1 ? 13 : 4, 3, 3)));
  CreateDirectoryW(cli::widen(temporary).c_str(), nullptr);
  std::wstring environment = environmentWithTemporary(cli::widen(temporary));
  auto start = [&](const std::string& arguments) {
    std::wstring command =
        L"\"" + cli::widen(testsupport::binFolder() + "\\apply-filter.exe") + L"\" " + cli::widen(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                               cli::widen(scratch).c_str(), &startup, &started));
    CloseHandle(started.hThread);
    return started;
  };
  const PROCESS_INFORMATION tool = start("run -p \"" + testsupport::fixtureFolder("cli-hangs-on-width") +
                                         "\" -f \"Hangs On Width 13\" img*.png -o out\\ -j 4 --quiet --timeout 600");
  ASSERT_NE(nullptr, tool.hProcess);
  std::map<DWORD, HANDLE> workers;
  for (int tries = 0; tries < 600 && entriesWith(out, ".staged").size() < 3; ++tries) {
    Sleep(50);
    workers = descendantsOf(tool.dwProcessId, std::move(workers));
  }
  workers = descendantsOf(tool.dwProcessId, std::move(workers));
  TerminateProcess(tool.hProcess, 9);
  awaitAll(tool.hProcess, workers);
  CloseHandle(tool.hProcess);

  std::vector<std::string> staged = entriesWith(out, ".staged");
  std::erase_if(staged, [](const std::string& name) { return !name.ends_with(".staged"); });
  ASSERT_GE(staged.size(), 3u) << "the batch staged too little before it was killed";
  // The killed tool's mark, from a staged name: "<output>.<mark>.staged".
  const std::string& first = staged.front();
  const size_t markAt = first.find("apply-filter-");
  const std::string mark = first.substr(markAt, first.size() - markAt - std::string(".staged").size());
  EXPECT_EQ(std::vector<std::string>({mark + ".catalog", mark + ".state"}), entriesWith(temporary, mark))
      << "the killed batch's catalog and state";
  const std::string machine = mark.substr(std::string("apply-filter-").size(), 8);
  std::string otherMachine = machine;
  otherMachine[0] = otherMachine[0] == '0' ? '1' : '0';
  // Partial writes the killed tool left: of an output, and of a staged one by its worker (here
  // the same dead process), as their writers name them.
  for (const std::string& name : {"img0.png." + mark + ".partial", first + "." + mark + ".partial"})
    ASSERT_TRUE(cli::writeBytes(out + "\\" + name, {1, 2, 3}));
  ASSERT_TRUE(cli::writeBytes(temporary + "\\" + mark + ".catalog.new77", {4}));

  // Files of the user's that look alike, in both folders; none may go.
  const std::string dead = mark, deadOther = "apply-filter-" + otherMachine + mark.substr(21);
  const std::vector<std::string> lookAlikes = {
      "img2.png.batch-1234",                                      // an older tool's staging name
      "img2.png.partial-1234",                                    // and its partial write
      "img2.png.apply-filter-notes.staged",                       // no mark
      "img2.png." + deadOther + ".staged",                        // another machine's (or Wine prefix's)
      "img2.png." + liveMark(machine) + ".staged",                // a process that is still running
      "img2.png." + dead + ".staged.bak",                         // something after the kind
      "img2.png." + dead + ".txt",                                // not a kind the tool writes
      "img2.png" + dead + ".staged",                              // the mark not after a dot
      "img2.png." + dead.substr(0, dead.size() - 1) + ".staged",  // a digit short
      dead + ".catalog.new",                                      // no process id after .new
  };
  for (const std::string& folder : {out, temporary}) {
    for (const std::string& name : lookAlikes) ASSERT_TRUE(cli::writeBytes(folder + "\\" + name, {7, 7})) << name;
    // A folder named as a leftover is no file of the tool's.
    ASSERT_TRUE(CreateDirectoryW(cli::widen(folder + "\\img9.png." + dead + ".staged").c_str(), nullptr))
        << folder << " " << dead << " " << GetLastError();
  }

  // The next run into the same folder, with the same temporary folder.
  const PROCESS_INFORMATION next = start("run -p \"" + testsupport::fixtureFolder("cli-hangs-on-width") +
                                         "\" -f \"Hangs On Width 13\" img0.png -o out\\ --quiet");
  ASSERT_NE(nullptr, next.hProcess);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(next.hProcess, 60000));
  DWORD code = 1;
  GetExitCodeProcess(next.hProcess, &code);
  CloseHandle(next.hProcess);
  EXPECT_EQ(0u, code);

  for (const std::string& folder : {out, temporary}) {
    std::vector<std::string> expected = lookAlikes;
    expected.push_back("img9.png." + dead + ".staged");
    if (folder == out) expected.push_back("img0.png");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> left = cli::folderEntries(folder);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(expected, left) << folder;
    for (const std::string& name : lookAlikes)
      EXPECT_EQ(std::vector<uint8_t>({7, 7}), cli::fileBytes(folder + "\\" + name)) << name;
  }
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

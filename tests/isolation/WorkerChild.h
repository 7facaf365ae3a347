// Finds the worker a library's process started. Under Wine that process can have another child:
// the desktop process, which the first program that needs the display starts when none is
// running. So the worker is told by its executable's name, not only by being a child.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

namespace workerchild {

// The process id of a worker (filterhost-worker.exe or filterhost-worker32.exe) whose parent is
// parentId, or 0 when there is none yet.
inline DWORD workerOf(DWORD parentId) {
  static constexpr char workerName[] = "filterhost-worker";
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more && found == 0; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parentId && _strnicmp(entry.szExeFile, workerName, sizeof workerName - 1) == 0) {
      found = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace workerchild

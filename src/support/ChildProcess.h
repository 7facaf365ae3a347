// Starting a child program by its full path, with wide calls throughout, so that a folder name
// in any script and of any length works: only the handles named are inherited, and the child
// joins the given job before its first instruction runs.
#ifndef FILTERHOST_SUPPORT_CHILDPROCESS_H
#define FILTERHOST_SUPPORT_CHILDPROCESS_H

#include <windows.h>

#include <string>
#include <vector>

#include "support/Win32Handles.h"

namespace support::childprocess {

struct Launch {
  std::wstring executable;        // its full path
  std::wstring arguments;         // what follows the quoted path on its command line
  std::vector<HANDLE> inherited;  // inheritable handles it gets, and no others
  HANDLE job = nullptr;           // the job it joins from its start, when not null
  DWORD flags = CREATE_NO_WINDOW;
  bool noStandardHandles = false;  // its standard input, output and error are none
  // Fail rather than start it without the list of handles (where the platform cannot make one),
  // when another thread may hold inheritable handles meant for another child.
  bool namedHandlesOnly = false;
};

struct Started {
  support::win32::KernelHandle process;  // empty when nothing started
  DWORD processId = 0;
  DWORD error = 0;  // the platform's reason, when nothing started
};

Started start(const Launch& launch);

// The folder of a loaded module, with its trailing backslash, however long; empty on failure.
std::wstring moduleFolder(HMODULE module);
// The full path of a loaded module (null: the process's executable), however long; empty on failure.
std::wstring modulePath(HMODULE module);

// A command-line word quoted so that the C runtime splits it out again unchanged.
std::wstring quoted(const std::wstring& word);

}  // namespace support::childprocess

#endif

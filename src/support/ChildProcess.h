// Starting a child program by its full path, with wide calls throughout, so that a folder name
// in any script and of any length works: only the handles named are inherited, and the child
// joins the given job as it is made.
#ifndef FILTERHOST_SUPPORT_CHILDPROCESS_H
#define FILTERHOST_SUPPORT_CHILDPROCESS_H

#include <windows.h>

#include <string>
#include <vector>

namespace childprocess {

struct Launch {
  std::wstring executable;        // its full path
  std::wstring arguments;         // what follows the quoted path on its command line
  std::vector<HANDLE> inherited;  // inheritable handles it gets, and no others
  HANDLE job = nullptr;           // the job it joins from its start, when not null
  DWORD flags = CREATE_NO_WINDOW;
};

// The started process and its first thread; false (nothing started) on failure.
bool start(const Launch& launch, PROCESS_INFORMATION* started);

// The folder of a loaded module, with its trailing backslash, however long; empty on failure.
std::wstring moduleFolder(HMODULE module);

}  // namespace childprocess

#endif

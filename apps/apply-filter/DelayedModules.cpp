// The library and COM are loaded when the tool first calls into them, not before its first line
// runs (see apps/CMakeLists.txt). A module that cannot be had then ends the tool with one line,
// as any other failure does, where the system's loader would have refused to start it.
#include <windows.h>
#include <delayimp.h>

#include <cstdio>

namespace {

FARPROC WINAPI delayedModuleFailed(unsigned notification, DelayLoadInfo* info) {
  if (notification == dliFailLoadLib || notification == dliFailGetProc) {
    if (notification == dliFailLoadLib)
      std::fprintf(stderr, "apply-filter: cannot load %s (error %lu)\n", info->szDll, info->dwLastError);
    else
      std::fprintf(stderr, "apply-filter: %s lacks a function this tool needs (error %lu)\n", info->szDll,
                   info->dwLastError);
    std::fflush(stderr);
    ExitProcess(1);
  }
  return nullptr;
}

}  // namespace

extern "C" {
PfnDliHook __pfnDliFailureHook2 = delayedModuleFailed;
PfnDliHook __pfnDliNotifyHook2 = nullptr;
}

// With LOAD_WITH_ALTERED_SEARCH_PATH and a full path, the loader searches the module's own
// folder first for the DLLs it imports, so plug-ins find the helper DLLs shipped beside them.
#include "engine/ModuleLoading.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "run/PluginCall.h"
#include "support/FullPath.h"
#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace {
std::atomic<unsigned> faultsInModuleCode{0};
}  // namespace

unsigned moduleCodeFaults() noexcept { return faultsInModuleCode.load(); }

PluginModule loadPluginModule(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  // The flag only works with a full path: a relative one would fall back to the plain search
  // order, which does not look beside the plug-in. The caller's text stays as it is.
  // Module paths are the scan's UTF-8 texts (see toWide for older callers' ANSI ones).
  const std::wstring full = fullPathOf(toWide(path));
  struct Load {
    const wchar_t* path;
    HMODULE module;
  } load{full.c_str(), nullptr};
  // Loading a plug-in must not bring up the platform's "missing file" boxes.
  const win32::ScopedThreadErrorMode quiet(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const PluginFault fault = callGuarded(
      [](void* context) {
        auto* request = static_cast<Load*>(context);
        request->module = LoadLibraryExW(request->path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      },
      &load);
  // A module that faulted in DllMain is not released: that would run its code again.
  if (fault.raised()) ++faultsInModuleCode;
  return PluginModule(fault.raised() ? nullptr : load.module);
}

void freePluginModule(ModuleHandle module) noexcept {
  if (module == nullptr) return;
  if (callGuarded([](void* context) { FreeLibrary(static_cast<HMODULE>(context)); }, module).raised()) {
    ++faultsInModuleCode;
  }
}

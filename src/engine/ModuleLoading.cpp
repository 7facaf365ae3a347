// Plug-ins and the DLLs they import come from known places only: the plug-in's own folder (so it
// finds the helper DLLs shipped beside it), the application's and the system's, never the current
// folder or PATH, where anyone may have put a DLL of the name a plug-in looks for.
#include "engine/ModuleLoading.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "run/PluginCall.h"
#include "support/FullPath.h"
#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace {
std::atomic<unsigned> faultsInModuleCode{0};
}  // namespace

unsigned moduleCodeFaults() noexcept { return faultsInModuleCode.load(); }

void searchKnownPlacesOnly() noexcept {
  // Also for what plug-ins load themselves later, without flags of their own.
  static std::once_flag once;
  std::call_once(once, [] { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS); });
}

PluginModule loadPluginModule(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  // The plug-in's folder is searched only for a full path. The caller's text stays as it is.
  // Module paths are the scan's UTF-8 texts (see toWide for older callers' ANSI ones).
  const std::wstring full = support::fullPathOf(support::toWide(path));
  struct Load {
    const wchar_t* path;
    HMODULE module;
  } load{full.c_str(), nullptr};
  // Loading a plug-in must not bring up the platform's "missing file" boxes.
  const support::win32::ScopedThreadErrorMode quiet(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  searchKnownPlacesOnly();
  const PluginFault fault = callGuarded(
      [](void* context) {
        auto* request = static_cast<Load*>(context);
        request->module =
            LoadLibraryExW(request->path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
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

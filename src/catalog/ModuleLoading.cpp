// With LOAD_WITH_ALTERED_SEARCH_PATH and a full path, the loader searches the module's own
// folder first for the DLLs it imports. A relative path falls back to the plain search order.
#include "catalog/ModuleLoading.h"

HMODULE loadPluginModule(const char* fullPath) {
  if (fullPath == nullptr) return nullptr;
  // Plug-ins must not bring up the platform's "missing file" boxes during a scan.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetErrorMode(previous);
  return module;
}

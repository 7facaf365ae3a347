// Turning run outcomes into result codes and texts. A fault is named by its kind, its address
// and the module file and offset of the faulting instruction, so that a crash report points into
// the plug-in rather than into the library.
#include "host/ErrorReport.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/WideText.h"
#include "host/HeapFaultReport.h"

namespace {

constexpr DWORD msvcCppExceptionCode = 0xE06D7363;
constexpr DWORD heapCorruptionCode = 0xC0000374;  // also what a worker reports for damaged heaps

// "access violation reading 0x8", "divide by zero", ... for the fault's code and parameters.
void describeKind(const PluginFault& fault, char* out, size_t size) {
  switch (fault.code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR: {
      const char* what = fault.code == EXCEPTION_ACCESS_VIOLATION ? "access violation" : "page error";
      if (fault.parameterCount >= 2) {
        const ULONG_PTR access = fault.parameters[0];
        const char* verb = access == 1 ? "writing" : access == 8 ? "executing" : "reading";
        std::snprintf(out, size, "%s %s 0x%llX", what, verb, static_cast<unsigned long long>(fault.parameters[1]));
      } else {
        std::snprintf(out, size, "%s", what);
      }
      return;
    }
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: std::snprintf(out, size, "divide by zero"); return;
    case EXCEPTION_INT_OVERFLOW: std::snprintf(out, size, "integer overflow"); return;
    case EXCEPTION_ILLEGAL_INSTRUCTION: std::snprintf(out, size, "illegal instruction"); return;
    case EXCEPTION_PRIV_INSTRUCTION: std::snprintf(out, size, "privileged instruction"); return;
    case EXCEPTION_STACK_OVERFLOW: std::snprintf(out, size, "stack overflow"); return;
    case heapCorruptionCode: std::snprintf(out, size, "heap corruption"); return;
    case EXCEPTION_BREAKPOINT: std::snprintf(out, size, "breakpoint"); return;
    case EXCEPTION_DATATYPE_MISALIGNMENT: std::snprintf(out, size, "misaligned access"); return;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: std::snprintf(out, size, "array bounds exceeded"); return;
    case pluginCppExceptionCode:
    case msvcCppExceptionCode: std::snprintf(out, size, "C++ exception"); return;
    default: std::snprintf(out, size, "exception 0x%08lX", static_cast<unsigned long>(fault.code)); return;
  }
}

// The file name part of a path.
const char* fileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

// The module's path as UTF-8; empty when the platform cannot say.
std::string moduleFileUtf8(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return toUtf8(path);
}

void copyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

}  // namespace

void ErrorReport::succeeded() { info_ = filterhost_error_info{}; }

void ErrorReport::fail(FilterHostResult result, const char* format, ...) {
  info_ = filterhost_error_info{};
  info_.result = static_cast<int>(result);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(info_.text, sizeof info_.text, format, arguments);
  va_end(arguments);
}

void ErrorReport::outOfMemory() { fail(FilterHostResult::outOfMemory, "out of memory"); }

void ErrorReport::pluginError(const char* name, int selector, int code, const char* message) {
  if (code == userCanceledErr) {
    fail(FilterHostResult::cancelled, "filter '%s' was cancelled", name);
  } else if (message != nullptr && *message != '\0') {
    fail(FilterHostResult::pluginError, "filter '%s' failed: %s (the plug-in reported error %d)", name, message, code);
  } else {
    fail(FilterHostResult::pluginError, "filter '%s' failed: the plug-in reported error %d", name, code);
  }
  info_.pluginError = code;
  info_.selector = selector;
}

void ErrorReport::pluginFault(const char* name, int selector, const PluginFault& fault, HMODULE pluginModule) {
  heapfault::endIfHeapCorruption(fault);
  char kind[128];
  describeKind(fault, kind, sizeof kind);
  info_ = filterhost_error_info{};
  info_.result = static_cast<int>(FilterHostResult::pluginFault);
  info_.selector = selector;
  info_.exceptionCode = fault.code;
  info_.faultAddress = reinterpret_cast<uintptr_t>(fault.address);
  HMODULE module = nullptr;
  std::string path;
  if (fault.address != nullptr &&
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(fault.address), &module) &&
      !(path = moduleFileUtf8(module)).empty()) {
    copyText(info_.faultModule, sizeof info_.faultModule, fileNameOf(path.c_str()));
    info_.faultOffset = info_.faultAddress - reinterpret_cast<uintptr_t>(module);
  } else {
    module = nullptr;
  }
  // Raised exceptions (C++ throws, RaiseException) carry an address in the system's raising
  // code; the plug-in's module is then named as well.
  std::string pluginPath;
  const char* pluginFile = "";
  if (pluginModule != nullptr && module != pluginModule && !(pluginPath = moduleFileUtf8(pluginModule)).empty()) {
    pluginFile = fileNameOf(pluginPath.c_str());
  }
  char where[400];
  if (module != nullptr) {
    std::snprintf(where, sizeof where, " at %s+0x%llX", info_.faultModule, info_.faultOffset);
  } else if (fault.address != nullptr) {
    std::snprintf(where, sizeof where, " at 0x%llX", info_.faultAddress);
  } else {
    where[0] = '\0';
  }
  if (*pluginFile != '\0') {
    std::snprintf(info_.text, sizeof info_.text, "filter '%s' crashed (%s%s, in %s)", name, kind, where, pluginFile);
  } else {
    std::snprintf(info_.text, sizeof info_.text, "filter '%s' crashed (%s%s)", name, kind, where);
  }
}

void ErrorReport::remotePluginFault(const char* name, int selector, const PluginFault& fault, const char* module,
                                    unsigned long long offset, const char* pluginFile) {
  char kind[128];
  describeKind(fault, kind, sizeof kind);
  info_ = filterhost_error_info{};
  info_.result = static_cast<int>(FilterHostResult::pluginFault);
  info_.selector = selector;
  info_.exceptionCode = fault.code;
  info_.faultAddress = reinterpret_cast<uintptr_t>(fault.address);
  char where[400] = {};
  if (*module != '\0') {
    copyText(info_.faultModule, sizeof info_.faultModule, module);
    info_.faultOffset = offset;
    std::snprintf(where, sizeof where, " at %s+0x%llX", info_.faultModule, info_.faultOffset);
  } else if (fault.address != nullptr) {
    std::snprintf(where, sizeof where, " at 0x%llX", info_.faultAddress);
  }
  if (*pluginFile != '\0') {
    std::snprintf(info_.text, sizeof info_.text, "filter '%s' crashed (%s%s, in %s in its worker process)", name, kind,
                  where, pluginFile);
  } else {
    std::snprintf(info_.text, sizeof info_.text, "filter '%s' crashed (%s%s, in its worker process)", name, kind,
                  where);
  }
}

// Naming the module of a faulting address by its file name, through the loader's own table.
#include "run/FaultDetails.h"

#include <string>
#include <string_view>
#include <vector>

#include "support/WideText.h"

namespace {

// The file name of a loaded module; empty when the platform cannot say.
std::string moduleFileName(HMODULE module) {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  // GetModuleFileNameW returns 0 on failure and the buffer size when it had to cut the path, so a
  // length equal to 32768 is refused too rather than yielding a truncated name.
  if (length == 0 || length >= path.size()) return {};
  const std::wstring_view whole(path.data(), length);
  const size_t slash = whole.find_last_of(L"\\/");
  return support::toUtf8(slash == std::wstring_view::npos ? whole : whole.substr(slash + 1));
}

}  // namespace

FaultDetails faultDetailsOf(const PluginFault& fault, HMODULE pluginModule) {
  FaultDetails details;
  details.code = fault.code;
  details.address = reinterpret_cast<uintptr_t>(fault.address);
  const DWORD count =
      fault.parameterCount < EXCEPTION_MAXIMUM_PARAMETERS ? fault.parameterCount : EXCEPTION_MAXIMUM_PARAMETERS;
  for (DWORD i = 0; i < count; ++i) details.parameters.push_back(static_cast<uint64_t>(fault.parameters[i]));
  HMODULE module = nullptr;
  // The address flag looks up the module containing the address, and the unchanged count means no
  // FreeLibrary is owed for the handle.
  if (fault.address != nullptr &&
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(fault.address), &module) &&
      !(details.module = moduleFileName(module)).empty()) {
    // A module handle is its load base, so address 0x10001234 in a module at 0x10000000 gives
    // offset 0x1234, which stays comparable between runs that load it elsewhere.
    details.offset = details.address - reinterpret_cast<uintptr_t>(module);
  } else {
    // The lookup may have succeeded and only the naming failed; clearing the handle lets the test
    // below still name the plug-in.
    module = nullptr;
  }
  if (pluginModule != nullptr && module != pluginModule) details.pluginFile = moduleFileName(pluginModule);
  return details;
}

RunOutcome faultedOutcome(int selector, const PluginFault& fault, HMODULE pluginModule) {
  RunOutcome outcome = RunOutcome::of(RunKind::faulted);
  outcome.selector = selector;
  outcome.fault = faultDetailsOf(fault, pluginModule);
  return outcome;
}

// The platform's process creation takes a path of at most MAX_PATH characters where long paths
// are not enabled; a longer one is then started by its short (8.3) form, which names the same file.
// Under Wine a short form whose long form is too long starts only in the extended-length syntax.
#include "support/ChildProcess.h"

namespace childprocess {
namespace {

std::wstring shortForm(const std::wstring& path) {
  const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return {};
  std::wstring shorter(needed, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), shorter.data(), needed);
  if (length == 0 || length >= needed) return {};
  shorter.resize(length);
  return shorter;
}

bool startAs(const std::wstring& executable, const Launch& launch, PROCESS_INFORMATION* started) {
  std::wstring commandLine = L"\"" + executable + L"\"";
  if (!launch.arguments.empty()) commandLine += L" " + launch.arguments;
  const DWORD attributeCount = (launch.inherited.empty() ? 0 : 1) + (launch.job != nullptr ? 1 : 0);
  SIZE_T attributeSize = 0;
  std::vector<unsigned char> attributeBytes;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
  bool haveAttributes = false;
  std::vector<HANDLE> handles = launch.inherited;
  HANDLE job = launch.job;
  if (attributeCount > 0) {
    InitializeProcThreadAttributeList(nullptr, attributeCount, 0, &attributeSize);
    attributeBytes.resize(attributeSize);
    attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
    haveAttributes =
        attributeSize > 0 && InitializeProcThreadAttributeList(attributes, attributeCount, 0, &attributeSize) &&
        (handles.empty() || UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                                      handles.size() * sizeof(HANDLE), nullptr, nullptr)) &&
        (job == nullptr ||
         UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job, nullptr, nullptr));
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  DWORD flags = launch.flags;
  if (haveAttributes) {
    startup.lpAttributeList = attributes;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  const BOOL inherit = launch.inherited.empty() ? FALSE : TRUE;
  BOOL created = CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, nullptr,
                                nullptr, &startup.StartupInfo, started);
  if (!created && haveAttributes) {
    // Without the list (a platform that lacks it): the handles named are the only inheritable
    // ones the caller made for the child, and the caller puts it in its job afterwards.
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    created = CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, inherit, launch.flags, nullptr,
                             nullptr, &startup.StartupInfo, started);
  }
  if (haveAttributes) DeleteProcThreadAttributeList(attributes);
  return created != FALSE;
}

}  // namespace

bool start(const Launch& launch, PROCESS_INFORMATION* started) {
  if (startAs(launch.executable, launch, started)) return true;
  // A path too long for the platform's process creation, or (under Wine) a short form whose long
  // form is: the short form, then each in the extended-length syntax.
  const std::wstring extendedPrefix = L"\\\\?\\";
  const std::wstring shorter = shortForm(launch.executable);
  std::wstring tries[3] = {shorter, shorter.empty() ? std::wstring() : extendedPrefix + shorter,
                           extendedPrefix + launch.executable};
  for (const std::wstring& path : tries) {
    if (!path.empty() && path != launch.executable && path.size() < 32767 && startAs(path, launch, started))
      return true;
  }
  return false;
}

std::wstring moduleFolder(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace childprocess

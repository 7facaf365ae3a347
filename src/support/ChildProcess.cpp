// The platform's process creation takes a path of at most MAX_PATH characters where long paths
// are not enabled; a longer one is then started by its short (8.3) form, which names the same file.
// Under Wine a short form whose long form is too long starts only in the extended-length syntax.
#include "support/ChildProcess.h"

namespace support::childprocess {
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

// The attributes of a start: the handles the child may inherit, and the job it joins as it is made.
class StartAttributes {
 public:
  StartAttributes(const std::vector<HANDLE>& handles, HANDLE job) : handles_(handles), job_(job) {
    const DWORD count = (handles_.empty() ? 0 : 1) + (job_ != nullptr ? 1 : 0);
    if (count == 0) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    bytes_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(bytes_.data());
    made_ = size > 0 && InitializeProcThreadAttributeList(list_, count, 0, &size);
    ready_ =
        made_ &&
        (handles_.empty() || UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) &&
        (job_ == nullptr ||
         UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof job_, nullptr, nullptr));
  }
  ~StartAttributes() {
    if (made_) DeleteProcThreadAttributeList(list_);
  }
  StartAttributes(const StartAttributes&) = delete;
  StartAttributes& operator=(const StartAttributes&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ready_ ? list_ : nullptr; }

 private:
  std::vector<HANDLE> handles_;
  HANDLE job_;
  std::vector<unsigned char> bytes_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool made_ = false;
  bool ready_ = false;
};

bool create(const std::wstring& executable, const Launch& launch, LPPROC_THREAD_ATTRIBUTE_LIST attributes,
            DWORD extraFlags, PROCESS_INFORMATION* created) {
  std::wstring commandLine = quoted(executable);
  if (!launch.arguments.empty()) commandLine += L" " + launch.arguments;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = attributes != nullptr ? sizeof startup : sizeof startup.StartupInfo;
  if (launch.noStandardHandles) startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.lpAttributeList = attributes;
  const DWORD flags = launch.flags | extraFlags | (attributes != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL inherit = launch.inherited.empty() ? FALSE : TRUE;
  return CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                        &startup.StartupInfo, created) != FALSE;
}

// Joined to the job as it is made; where that start fails (under Wine, now and then, on a busy
// machine), made suspended, joined, then let run: it never runs outside the job either way.
bool startAs(const std::wstring& executable, const Launch& launch, PROCESS_INFORMATION* created) {
  if (launch.job != nullptr) {
    const StartAttributes asMade(launch.inherited, launch.job);
    if (asMade.get() != nullptr && create(executable, launch, asMade.get(), 0, created)) return true;
  }
  const StartAttributes handlesOnly(launch.inherited, nullptr);
  bool made = false;
  if (launch.inherited.empty() || handlesOnly.get() != nullptr) {
    made = create(executable, launch, handlesOnly.get(), CREATE_SUSPENDED, created);
  } else if (!launch.namedHandlesOnly) {
    // Without the list (a platform that lacks it): the handles named are the only inheritable
    // ones the caller made for the child.
    made = create(executable, launch, nullptr, CREATE_SUSPENDED, created);
  }
  if (!made) return false;
  if (launch.job != nullptr) AssignProcessToJobObject(launch.job, created->hProcess);
  ResumeThread(created->hThread);
  return true;
}

}  // namespace

Started start(const Launch& launch) {
  Started started;
  // A path too long for the platform's process creation, or (under Wine) a short form whose long
  // form is: the short form, then each in the extended-length syntax.
  const std::wstring extendedPrefix = L"\\\\?\\";
  const std::wstring shorter = shortForm(launch.executable);
  const std::wstring tries[4] = {launch.executable, shorter,
                                 shorter.empty() ? std::wstring() : extendedPrefix + shorter,
                                 extendedPrefix + launch.executable};
  for (const std::wstring& path : tries) {
    if (path.empty() || path.size() >= 32767 || (&path != &tries[0] && path == launch.executable)) continue;
    PROCESS_INFORMATION created{};
    if (startAs(path, launch, &created)) {
      support::win32::KernelHandle firstThread(created.hThread);
      started.process.reset(created.hProcess);
      started.processId = created.dwProcessId;
      return started;
    }
    // The first failure says why; the later tries only stand in for a path too long.
    if (&path == &tries[0]) started.error = GetLastError();
  }
  return started;
}

std::wstring modulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::wstring moduleFolder(HMODULE module) {
  const std::wstring path = modulePath(module);
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring quoted(const std::wstring& word) {
  std::wstring result = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  return result + L"\"";
}

}  // namespace support::childprocess

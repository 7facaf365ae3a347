// rand_s, the system's random numbers, before any header brings stdlib.h in without it.
#define _CRT_RAND_S
#include <stdlib.h>

#include "WorkerPipes.h"

#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "FileSystem.h"
#include "ToolError.h"
#include "Utf8.h"

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    reset();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

void Handle::reset() {
  if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = nullptr;
}

bool writeLine(HANDLE pipe, const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  return WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

std::optional<std::string> LineReader::next() {
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    DWORD read = 0;
    if (!ReadFile(pipe_, chunk, sizeof chunk, &read, nullptr) || read == 0) return std::nullopt;
    buffer_.append(chunk, read);
  }
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    parts.push_back(line.substr(start, tab - start));
  parts.push_back(line.substr(start));
  return parts;
}

std::string oneField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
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

std::wstring ownExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw ToolError("", "cannot find apply-filter's own executable");
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

namespace {

// The attributes of a worker's start: the handles it may inherit, and the job it joins as it is
// made (before its first thread runs, so that no moment exists in which it is outside the job).
class StartAttributes {
 public:
  StartAttributes(std::vector<HANDLE> handles, HANDLE job) : handles_(std::move(handles)), job_(job) {
    const DWORD count = job_ != nullptr ? 2 : 1;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    bytes_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(bytes_.data());
    ready_ = size > 0 && InitializeProcThreadAttributeList(list_, count, 0, &size);
    if (ready_ && (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                              handles_.size() * sizeof(HANDLE), nullptr, nullptr) ||
                   (job_ != nullptr && !UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_,
                                                                  sizeof job_, nullptr, nullptr)))) {
      DeleteProcThreadAttributeList(list_);
      ready_ = false;
    }
  }
  ~StartAttributes() {
    if (ready_) DeleteProcThreadAttributeList(list_);
  }
  StartAttributes(const StartAttributes&) = delete;
  StartAttributes& operator=(const StartAttributes&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ready_ ? list_ : nullptr; }

 private:
  std::vector<HANDLE> handles_;
  HANDLE job_;
  std::vector<unsigned char> bytes_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

}  // namespace

HANDLE batchJob() {
  // Never closed: the system closes it when this process ends, however it ends, and so ends
  // every worker with it (and their filter workers, whose jobs close with them).
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made != nullptr && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      made = nullptr;
    }
    return made;
  }();
  return job;
}

bool pipeEndsOf(HANDLE readEnd, HANDLE writeEnd, unsigned long processId) {
  ULONG client = 0, server = 0;
  return GetNamedPipeClientProcessId(readEnd, &client) && client == processId &&
         GetNamedPipeServerProcessId(writeEnd, &server) && server == processId;
}

bool pipesComeFrom(HANDLE jobs, HANDLE results, unsigned long processId) {
  ULONG jobsWriter = 0, resultsReader = 0;
  return processId != 0 && GetNamedPipeClientProcessId(jobs, &jobsWriter) && jobsWriter == processId &&
         GetNamedPipeServerProcessId(results, &resultsReader) && resultsReader == processId;
}

std::string randomSecret() {
  std::string secret;
  for (int i = 0; i < 4; ++i) {
    unsigned int word = 0;
    if (rand_s(&word) != 0) throw ToolError("", "cannot make a secret for a worker");
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", word);
    secret += digits;
  }
  return secret;
}

unsigned long parentProcessId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  unsigned long parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  CloseHandle(snapshot);
  return parent;
}

namespace {

// A pipe under a random 128-bit name, made here with both its ends (the server reads, the client
// writes, as CreatePipe's would), whose names nobody can guess to make first; and its ends are
// checked to be this process's all the same. Neither end is inheritable yet.
void makeOwnPipe(Handle& readEnd, Handle& writeEnd) {
  constexpr DWORD bufferBytes = 64 * 1024;
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::wstring name = L"\\\\.\\pipe\\apply-filter-" + widen(randomSecret());
    readEnd = Handle(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                      bufferBytes, bufferBytes, 0, &plain));
    if (readEnd.get() == INVALID_HANDLE_VALUE) continue;
    writeEnd = Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &plain, OPEN_EXISTING, 0, nullptr));
    if (writeEnd.get() != INVALID_HANDLE_VALUE && pipeEndsOf(readEnd.get(), writeEnd.get(), GetCurrentProcessId()))
      return;
  }
  readEnd.reset();
  writeEnd.reset();
  throw ToolError("", "cannot make a pipe for a worker that only this process holds");
}

}  // namespace

WorkerProcess startWorkerProcess(const std::wstring& commandStart) {
  Handle childJobs, parentJobs, parentResults, childResults;
  makeOwnPipe(childJobs, parentJobs);
  makeOwnPipe(parentResults, childResults);
  const std::string secret = randomSecret();
  // The child's ends are inheritable only while the child is made, and then only by it.
  SetHandleInformation(childJobs.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(childResults.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::wstring commandLine = commandStart + L" --jobs-from " +
                             std::to_wstring(reinterpret_cast<uintptr_t>(childJobs.get())) + L" --results-to " +
                             std::to_wstring(reinterpret_cast<uintptr_t>(childResults.get()));
  // Joined to the job as it is made; where that start fails (under Wine, now and then, on a busy
  // machine), made suspended, joined, then let run: it never runs outside the job either way.
  PROCESS_INFORMATION created{};
  BOOL started = FALSE;
  DWORD failure = 0;
  for (const bool joinAsMade : {true, false}) {
    const StartAttributes inherit({childJobs.get(), childResults.get()}, joinAsMade ? batchJob() : nullptr);
    if (inherit.get() == nullptr) continue;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = inherit.get();
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (joinAsMade ? 0 : CREATE_SUSPENDED);
    started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                             &startup.StartupInfo, &created);
    failure = GetLastError();
    if (!started) continue;
    if (!joinAsMade) {
      if (batchJob() != nullptr) AssignProcessToJobObject(batchJob(), created.hProcess);
      ResumeThread(created.hThread);
    }
    break;
  }
  SetHandleInformation(childJobs.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(childResults.get(), HANDLE_FLAG_INHERIT, 0);
  if (!started) throw ToolError("", "cannot start a worker process: " + files::errorText(failure));
  CloseHandle(created.hThread);
  WorkerProcess worker;
  worker.process = Handle(created.hProcess);
  worker.jobs = std::move(parentJobs);
  worker.results = std::move(parentResults);
  worker.secret = secret;
  // Told first, before any job; a worker that cannot take it ends and is seen to.
  writeLine(worker.jobs.get(), "hello\t" + secret);
  return worker;
}

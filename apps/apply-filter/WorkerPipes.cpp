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
#include "support/ChildProcess.h"
#include "support/WideText.h"

bool writeLine(HANDLE pipe, const std::string& line) {
  // The newline goes out in the same write as the text. The line itself must contain none, or the
  // reader would see two lines.
  const std::string text = line + "\n";
  DWORD written = 0;
  return WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

std::optional<std::string> LineReader::next() {
  for (;;) {
    // One read may bring several lines, so the buffer is emptied before ReadFile may block again.
    // After a chunk "a\nb", this call returns "a", and "b" stays until its newline arrives.
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    DWORD read = 0;
    // ReadFile fails once every write end is closed and the pipe is drained. Text left in the
    // buffer without a newline is not returned.
    if (!ReadFile(pipe_, chunk, sizeof chunk, &read, nullptr) || read == 0) return std::nullopt;
    buffer_.append(chunk, read);
  }
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    parts.push_back(line.substr(start, tab - start));
  // The rest after the last tab is always a field, so the result is never empty: "a\t\tb" gives
  // "a", "" and "b", and an empty line gives one empty field.
  parts.push_back(line.substr(start));
  return parts;
}

std::string oneField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

HANDLE batchJob() {
  // Never closed: the system closes it when this process ends, however it ends, and so ends
  // every worker with it (and their filter workers, whose jobs close with them).
  static const HANDLE job = [] {
    support::win32::KernelHandle made(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made && !SetInformationJobObject(made.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
      made.reset();
    return made.release();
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
  const support::win32::FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  unsigned long parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  return parent;
}

namespace {

// A pipe under a random 128-bit name, made here with both its ends (the server reads, the client
// writes, as CreatePipe's would), whose names nobody can guess to make first; and its ends are
// checked to be this process's all the same. Neither end is inheritable yet.
void makeOwnPipe(support::win32::FileHandle& readEnd, support::win32::FileHandle& writeEnd) {
  constexpr DWORD bufferBytes = 64 * 1024;
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::wstring name = L"\\\\.\\pipe\\apply-filter-" + support::toWide(randomSecret());
    readEnd.reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   bufferBytes, bufferBytes, 0, &plain));
    if (!readEnd) continue;
    writeEnd.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &plain, OPEN_EXISTING, 0, nullptr));
    if (writeEnd && pipeEndsOf(readEnd.get(), writeEnd.get(), GetCurrentProcessId())) return;
  }
  readEnd.reset();
  writeEnd.reset();
  throw ToolError("", "cannot make a pipe for a worker that only this process holds");
}

}  // namespace

WorkerProcess startWorkerProcess(const std::wstring& arguments) {
  support::win32::FileHandle childJobs, parentJobs, parentResults, childResults;
  makeOwnPipe(childJobs, parentJobs);
  makeOwnPipe(parentResults, childResults);
  const std::string secret = randomSecret();
  // The child's ends are inheritable only while the child is made, and then only by it.
  SetHandleInformation(childJobs.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(childResults.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  support::childprocess::Launch launch;
  launch.executable = support::childprocess::modulePath(nullptr);
  if (launch.executable.empty()) throw ToolError("", "cannot find apply-filter's own executable");
  launch.arguments = arguments + L" --jobs-from " + std::to_wstring(reinterpret_cast<uintptr_t>(childJobs.get())) +
                     L" --results-to " + std::to_wstring(reinterpret_cast<uintptr_t>(childResults.get()));
  launch.inherited = {childJobs.get(), childResults.get()};
  launch.job = batchJob();
  launch.flags = 0;
  launch.noStandardHandles = true;
  launch.namedHandlesOnly = true;
  support::childprocess::Started started = support::childprocess::start(launch);
  SetHandleInformation(childJobs.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(childResults.get(), HANDLE_FLAG_INHERIT, 0);
  if (!started.process) throw ToolError("", "cannot start a worker process: " + files::errorText(started.error));
  WorkerProcess worker;
  worker.process = std::move(started.process);
  worker.jobs = std::move(parentJobs);
  worker.results = std::move(parentResults);
  worker.secret = secret;
  // Told first, before any job; a worker that cannot take it ends and is seen to.
  writeLine(worker.jobs.get(), "hello\t" + secret);
  return worker;
}

// filterhost-worker: runs plug-ins for the library in a process of their own, so that a plug-in
// that corrupts memory, hangs or ends its process takes only this worker with it; the 32-bit
// build is how 32-bit plug-ins run at all. Started by the library with the handle of its pipe end
// and the library's process id; it serves requests until the pipe breaks or the library's process
// ends.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "isolation/WorkerMessage.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerRequests.h"

namespace {

using workermessage::Field;
using workermessage::Type;

// "--pipe <handle> --parent <process id>", both decimal.
bool readArguments(HANDLE* pipe, DWORD* parent) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool havePipe = false;
  bool haveParent = false;
  for (int i = 1; i + 1 < count; i += 2) {
    const unsigned long long value = wcstoull(arguments[i + 1], nullptr, 10);
    if (wcscmp(arguments[i], L"--pipe") == 0) {
      *pipe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
      havePipe = value != 0;
    } else if (wcscmp(arguments[i], L"--parent") == 0) {
      *parent = static_cast<DWORD>(value);
      haveParent = value != 0;
    }
  }
  LocalFree(arguments);
  return havePipe && haveParent;
}

// The job object ends the worker with the library's process; this watch does the same where no
// job could be made, and leaves no worker behind a library that died.
DWORD WINAPI watchParent(void* process) {
  WaitForSingleObject(static_cast<HANDLE>(process), INFINITE);
  ExitProcess(0);
}

// An exception nothing handled ends the worker at once with its code, for the library to report;
// a debugger that the system might start instead would keep it alive and silent.
LONG WINAPI endWithCode(EXCEPTION_POINTERS* pointers) {
  TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

workermessage::Writer serve(workermessage::Type type, const workermessage::Message& request) {
  switch (type) {
    case Type::load: return workerrequests::load(request);
    case Type::run: return workerrequests::run(request);
    case Type::restore: return workerrequests::restore(request);
    case Type::unload: return workerrequests::unload(request);
    default: {
      workermessage::Writer out(Type::reply);
      out.integer(Field::status, static_cast<int64_t>(workermessage::Status::malformed));
      return out;
    }
  }
}

}  // namespace

int main() {
  // A crash must end this process at once, with its code, for the library to report: no
  // platform error box waiting for a user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endWithCode);
  HANDLE pipe = nullptr;
  DWORD parentId = 0;
  if (!readArguments(&pipe, &parentId)) return 2;
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parentId);
  if (parent == nullptr) return 3;
  HANDLE watcher = CreateThread(nullptr, 64 * 1024, watchParent, parent, 0, nullptr);
  if (watcher != nullptr) CloseHandle(watcher);

  WorkerChannel channel(pipe);
  workermessage::Writer hello(Type::hello);
  hello.integer(Field::protocol, workermessage::protocolVersion)
      .integer(Field::addressBits, static_cast<int64_t>(sizeof(void*) * 8))
      .integer(Field::processId, static_cast<int64_t>(GetCurrentProcessId()));
  if (!channel.send(hello)) return 4;

  workermessage::Header header;
  std::vector<std::byte> payload;
  while (channel.receive(&header, &payload)) {
    workermessage::Message request;
    bool sent = false;
    try {
      if (request.parse(payload)) {
        sent = channel.send(serve(header.type, request));
      } else {
        workermessage::Writer out(Type::reply);
        out.integer(Field::status, static_cast<int64_t>(workermessage::Status::malformed));
        sent = channel.send(out);
      }
    } catch (const std::bad_alloc&) {
      workermessage::Writer out(Type::reply);
      out.integer(Field::status, static_cast<int64_t>(workermessage::Status::outOfMemory));
      sent = channel.send(out);
    }
    if (!sent) break;
  }
  return 0;
}

// filterhost-worker: runs plug-ins for the library in a process of their own, so that a plug-in
// that corrupts memory, hangs or ends its process takes only this worker with it; the 32-bit
// build is how 32-bit plug-ins run at all. Started by the library with three inherited handles:
// its pipe end, the library's process and a section holding a secret; it believes nothing that comes
// before the library proved itself (the pipe's server is the library's process, and the library
// sent back the secret), then serves requests until the pipe breaks or the library's process ends.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "isolation/portable/WorkerMessage.h"
#include "support/Win32Handles.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerRequests.h"

namespace {

using isolation::workermessage::Field;
using isolation::workermessage::Type;

// "--pipe <handle> --parent <handle> --secret <handle>": the inherited pipe end, a handle to the
// library's process and a section of no name that holds the secret, all decimal.
bool readArguments(HANDLE* pipe, HANDLE* parent, HANDLE* secret) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool havePipe = false;
  bool haveParent = false;
  bool haveSecret = false;
  for (int i = 1; i + 1 < count; i += 2) {
    const unsigned long long value = wcstoull(arguments[i + 1], nullptr, 10);
    if (wcscmp(arguments[i], L"--pipe") == 0) {
      *pipe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
      havePipe = value != 0;
    } else if (wcscmp(arguments[i], L"--parent") == 0) {
      *parent = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
      haveParent = value != 0;
    } else if (wcscmp(arguments[i], L"--secret") == 0) {
      *secret = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
      haveSecret = value != 0;
    }
  }
  LocalFree(arguments);
  return havePipe && haveParent && haveSecret;
}

constexpr size_t secretBytes = 16;

// The secret's bytes, read from their section, which is then closed.
bool readSecret(HANDLE from, std::byte* secret) {
  const support::win32::KernelHandle section(from);
  const support::win32::MappedView view(MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, secretBytes));
  if (!view) return false;
  std::memcpy(secret, view.get(), secretBytes);
  return true;
}

// The pipe's other end is held by the library's own process: no other process sits between them.
bool pipeServedBy(HANDLE pipe, HANDLE parent) {
  ULONG server = 0;
  const DWORD parentId = GetProcessId(parent);
  return parentId != 0 && GetNamedPipeServerProcessId(pipe, &server) && server == parentId;
}

// The library's first message: a welcome holding the secret this worker was given.
bool welcomed(WorkerChannel& channel, const std::byte* secret) {
  isolation::workermessage::Header header;
  std::vector<std::byte> payload;
  isolation::workermessage::Message welcome;
  if (!channel.receiveExactly(&header, &payload) || header.type != Type::welcome || !welcome.parse(payload))
    return false;
  const auto given = welcome.bytes(Field::secret);
  return given && given->size() == secretBytes && std::memcmp(given->data(), secret, secretBytes) == 0;
}

// What a worker whose library's process ended exits with.
constexpr UINT parentEndedCode = 0xC000013A;

// The job object ends the worker with the library's process; this watch does the same where the
// worker could not join the job. It terminates rather than exits: an exit
// would run the plug-in's detach code and wait for the loader lock, which a plug-in spinning in
// its DllMain holds.
DWORD WINAPI watchParent(void* process) {
  if (WaitForSingleObject(static_cast<HANDLE>(process), INFINITE) == WAIT_OBJECT_0) {
    TerminateProcess(GetCurrentProcess(), parentEndedCode);
  }
  return 0;
}

// An exception nothing handled ends the worker at once with its code, for the library to report;
// a debugger that the system might start instead would keep it alive and silent.
LONG WINAPI endWithCode(EXCEPTION_POINTERS* pointers) {
  TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

isolation::workermessage::Writer serve(worker::workerrequests::WorkerRequests& requests,
                                       isolation::workermessage::Type type,
                                       const isolation::workermessage::Message& request) {
  switch (type) {
    case Type::load: return requests.load(request);
    case Type::run: return requests.run(request);
    case Type::restore: return requests.restore(request);
    case Type::unload: return requests.unload(request);
    case Type::about: return requests.about(request);
    default: {
      isolation::workermessage::Writer out(Type::reply);
      out.integer(Field::status, static_cast<int64_t>(RunKind::malformed));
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
  HANDLE parent = nullptr;
  HANDLE secretSection = nullptr;
  if (!readArguments(&pipe, &parent, &secretSection)) return 2;
  std::byte secret[secretBytes];
  if (!readSecret(secretSection, secret)) return 2;
  // A handle that is not a live process's (or the library already gone): nothing to serve.
  if (WaitForSingleObject(parent, 0) != WAIT_TIMEOUT) return 3;
  if (!support::win32::KernelHandle(CreateThread(nullptr, 64 * 1024, watchParent, parent, 0, nullptr))) return 3;

  if (!pipeServedBy(pipe, parent)) return 4;
  WorkerChannel channel(pipe);
  isolation::workermessage::Writer hello(Type::hello);
  hello.integer(Field::protocol, isolation::workermessage::protocolVersion)
      .integer(Field::addressBits, static_cast<int64_t>(sizeof(void*) * 8))
      .integer(Field::processId, static_cast<int64_t>(GetCurrentProcessId()))
      .bytes(Field::secret, std::span<const std::byte>(secret, secretBytes));
  if (!channel.send(hello)) return 4;
  if (!welcomed(channel, secret)) return 4;

  worker::workerrequests::WorkerRequests requests;
  isolation::workermessage::Header header;
  std::vector<std::byte> payload;
  while (channel.receive(&header, &payload)) {
    isolation::workermessage::Message request;
    bool sent = false;
    try {
      if (request.parse(payload)) {
        sent = channel.send(serve(requests, header.type, request));
      } else {
        isolation::workermessage::Writer out(Type::reply);
        out.integer(Field::status, static_cast<int64_t>(RunKind::malformed));
        sent = channel.send(out);
      }
    } catch (const std::bad_alloc&) {
      isolation::workermessage::Writer out(Type::reply);
      out.integer(Field::status, static_cast<int64_t>(RunKind::outOfMemory));
      sent = channel.send(out);
    }
    if (!sent) break;
  }
  return 0;
}

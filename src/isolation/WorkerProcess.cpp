// Starting a worker (private pipe, job object, inherited pipe end and secret section), and one request-reply exchange
// with overlapped I/O that also watches the worker's process and the caller's timeout.
#include "isolation/WorkerProcess.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "isolation/PrivatePipe.h"
#include "support/ChildProcess.h"
#include "support/Win32Handles.h"

namespace {

using isolation::workermessage::Field;

// A worker that started answers within this, even on a cold prefix under Wine.
constexpr DWORD startTimeoutMs = 60000;
// Long enough for a dying worker to be reported dead rather than silent.
constexpr DWORD exitGraceMs = 5000;
constexpr DWORD pipeBufferBytes = 1 << 20;
// A reply is read with one read of this many bytes when it fits: each read is a round trip to the
// platform (under Wine, to its server), and a byte-mode pipe hands over what it holds up to the
// size asked.
constexpr size_t firstReadBytes = 4096;
constexpr DWORD terminatedCode = 0xC000013A;  // what a worker ended for its timeout exits with

ULONGLONG deadlineAfter(DWORD timeoutMs) { return timeoutMs == 0 ? 0 : GetTickCount64() + timeoutMs; }

HMODULE thisLibrary() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&thisLibrary), &module);
  return module;
}

// Delivers the calling thread's window messages, as the modal loop of a plug-in's dialog would in
// the library's own process; a quit request is left for the application's own loop.
void pumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

WorkerProcess::WorkerProcess(int addressBits) : addressBits_(addressBits) {}

WorkerProcess::~WorkerProcess() { retire(); }

std::wstring WorkerProcess::executablePath(int addressBits) {
  const std::wstring folder = support::childprocess::moduleFolder(thisLibrary());
  if (folder.empty()) return {};
  return folder + (addressBits == 32 ? L"filterhost-worker32.exe" : L"filterhost-worker.exe");
}

void WorkerProcess::retire() {
  if (process_) {
    // Closing the pipe ends a healthy worker's loop; one still running plug-in code is ended,
    // and waited for, so that no worker outlives the call that gave up on it.
    pipe_.reset();
    if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) TerminateProcess(process_.get(), terminatedCode);
    WaitForSingleObject(process_.get(), exitGraceMs);
  }
  pipe_.reset();
  process_.reset();
  job_.reset();
}

unsigned char* WorkerProcess::sharedSection(SharedSection& section, size_t size, unsigned long long* handleInWorker) {
  *handleInWorker = 0;
  if (!process_) return nullptr;
  if (!section.memory || section.memory->size() != size || section.generation != generation_ || section.inWorker == 0) {
    section.memory.reset();
    section.inWorker = 0;
    auto memory = std::make_unique<SharedImage>();
    if (!memory->create(size)) return nullptr;
    section.inWorker = memory->handleFor(process_.get());
    if (section.inWorker == 0) return nullptr;
    section.memory = std::move(memory);
    section.generation = generation_;
  }
  *handleInWorker = section.inWorker;
  return section.memory->pixels();
}

unsigned char* WorkerProcess::imageSection(size_t size, unsigned long long* handleInWorker) {
  return sharedSection(image_, size, handleInWorker);
}

WorkerControl* WorkerProcess::controlBlock(unsigned long long* handleInWorker) {
  return reinterpret_cast<WorkerControl*>(sharedSection(control_, workerControlBytes, handleInWorker));
}

WorkerFailure WorkerProcess::ensureStarted(DWORD* exitCode) {
  if (process_) return WorkerFailure::none;
  if (!event_) event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event_) return WorkerFailure::unavailable;

  isolation::privatepipe::Ends ends;
  isolation::privatepipe::Secret secret{};
  if (!isolation::privatepipe::makeSecret(&secret) || !isolation::privatepipe::create(pipeBufferBytes, &ends)) {
    return WorkerFailure::unavailable;
  }
  pipe_ = std::move(ends.library);
  support::win32::KernelHandle workerEnd = std::move(ends.worker);
  // The secret reaches the worker through a handle only it inherits: a section of no name, which
  // nobody can open, with the secret's bytes. Not an anonymous pipe: those have names made of
  // the process id and a counter, which another process can make first and so read the secret.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  support::win32::KernelHandle secretForWorker(CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0,
                                                                  static_cast<DWORD>(secret.size()), nullptr));
  bool secretWritten = false;
  if (secretForWorker.get() != nullptr) {
    if (void* view = MapViewOfFile(secretForWorker.get(), FILE_MAP_WRITE, 0, 0, secret.size())) {
      std::memcpy(view, secret.data(), secret.size());
      secretWritten = UnmapViewOfFile(view) != 0;
    }
  }
  if (!secretWritten) {
    retire();
    return WorkerFailure::unavailable;
  }

  // The job ends the worker when the library's process ends, however it ends.
  job_.reset(CreateJobObjectW(nullptr, nullptr));
  if (job_) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  // The worker also holds a handle to this process from its start and ends itself when it is
  // signalled: that covers a job the worker could not join, and unlike a process id, a handle
  // cannot name another process that got the id of a library that already died.
  HANDLE parentForWorker = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &parentForWorker,
                       SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
    retire();
    return WorkerFailure::unavailable;
  }
  support::win32::KernelHandle parentHandle(parentForWorker);

  // Only the pipe end, the secret and the parent's handle are handed down, not whatever else of
  // the application is inheritable. The worker joins the job as it is made: a process is made
  // with its first thread suspended and resumed at the end of CreateProcess, so a library killed
  // in between would leave it suspended for good, outside any job, its watch never running.
  const auto number = [](HANDLE handle) {
    return std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
  };
  support::childprocess::Launch launch;
  launch.executable = executablePath(addressBits_);
  launch.arguments = L"--pipe " + number(workerEnd.get()) + L" --parent " + number(parentHandle.get()) + L" --secret " +
                     number(secretForWorker.get());
  launch.inherited = {workerEnd.get(), parentHandle.get(), secretForWorker.get()};
  launch.job = job_.get();
  support::childprocess::Started started;
  if (!launch.executable.empty()) started = support::childprocess::start(launch);
  workerEnd.reset();
  parentHandle.reset();
  secretForWorker.reset();
  if (!started.process) {
    retire();
    return WorkerFailure::unavailable;
  }
  process_ = std::move(started.process);
  // A job that the launcher could not put the worker in holds nothing.
  BOOL inJob = FALSE;
  if (job_ && !(IsProcessInJob(process_.get(), job_.get(), &inJob) && inJob)) job_.reset();
  ++generation_;

  // The worker speaks first: its protocol version and address size must be this library's, its
  // process id the one started, and the secret the one it was given. Then the library proves
  // itself with the same secret, which the worker checks before it believes any request.
  deadline_ = deadlineAfter(startTimeoutMs);
  silenceMs_ = 0;
  Wait wait = Wait::done;
  std::vector<std::byte> payload;
  isolation::workermessage::Type type{};
  if (!readMessage(&type, &payload, &wait)) return failureAfter(wait, exitCode);
  isolation::workermessage::Message hello;
  const std::span<const std::byte> expected(secret.data(), secret.size());
  const auto secretOf = [&expected](const isolation::workermessage::Message& message) {
    const auto given = message.bytes(Field::secret);
    return given && given->size() == expected.size() && std::equal(given->begin(), given->end(), expected.begin());
  };
  if (type != isolation::workermessage::Type::hello || !hello.parse(payload) ||
      hello.integer(Field::protocol) != isolation::workermessage::protocolVersion ||
      hello.integer(Field::addressBits) != addressBits_ ||
      hello.integer(Field::processId) != static_cast<int64_t>(GetProcessId(process_.get())) || !secretOf(hello)) {
    return failureAfter(Wait::failed, exitCode);
  }
  isolation::workermessage::Writer welcome(isolation::workermessage::Type::welcome);
  welcome.bytes(Field::secret, expected);
  if (!writeAll(welcome.finish(), &wait)) return failureAfter(wait, exitCode);
  processId_ = GetProcessId(process_.get());
  return WorkerFailure::none;
}

WorkerCall WorkerProcess::call(const isolation::workermessage::Writer& request, DWORD timeoutMs,
                               const WorkerWait* ticker) {
  WorkerCall result;
  if (busy_) {
    result.failure = WorkerFailure::busy;
    return result;
  }
  result.failure = ensureStarted(&result.exitCode);
  if (result.failure != WorkerFailure::none) return result;
  busy_ = true;
  wait_ = ticker;
  deadline_ = deadlineAfter(timeoutMs);
  const bool countsSilence = timeoutMs != 0 && ticker != nullptr && ticker->signs != nullptr;
  silenceMs_ = countsSilence ? timeoutMs : 0;
  if (countsSilence) signsSeen_ = ticker->signs->load(std::memory_order_acquire);
  Wait wait = Wait::done;
  isolation::workermessage::Type type{};
  const std::vector<std::byte> bytes = request.finish();
  const bool sent = !bytes.empty() && writeAll(bytes, &wait);
  if (sent && ticker != nullptr && ticker->sent != nullptr) ticker->sent(ticker->context);
  // The silence counts from here: the rows went in meanwhile, however long they took.
  if (sent && countsSilence) deadline_ = deadlineAfter(timeoutMs);
  if (!sent || !readMessage(&type, &result.payload, &wait)) {
    result.failure = failureAfter(wait, &result.exitCode);
    if (result.failure == WorkerFailure::timedOut && countsSilence) result.failure = WorkerFailure::silent;
  } else if (type != isolation::workermessage::Type::reply || !result.reply.parse(result.payload)) {
    result.failure = failureAfter(Wait::failed, &result.exitCode);
  }
  wait_ = nullptr;
  silenceMs_ = 0;
  busy_ = false;
  return result;
}

void WorkerProcess::noteSigns(ULONGLONG now) {
  if (silenceMs_ == 0) return;
  const uint32_t signs = wait_->signs->load(std::memory_order_acquire);
  if (signs == signsSeen_) return;
  signsSeen_ = signs;
  deadline_ = now + silenceMs_;
}

WorkerProcess::Wait WorkerProcess::waitFor(OVERLAPPED& overlapped, DWORD* transferred) {
  const HANDLE handles[2] = {overlapped.hEvent, process_.get()};
  const bool ticking = wait_ != nullptr && (wait_->tick != nullptr || silenceMs_ != 0);
  ULONGLONG nextTick = GetTickCount64() + WorkerWait::tickMs;
  for (;;) {
    ULONGLONG now = GetTickCount64();
    if (ticking && now >= nextTick) {
      if (wait_->tick != nullptr) wait_->tick(wait_->context);
      now = GetTickCount64();
      nextTick = now + WorkerWait::tickMs;
    }
    noteSigns(now);
    DWORD timeout = INFINITE;
    if (deadline_ != 0) timeout = now >= deadline_ ? 0 : static_cast<DWORD>(deadline_ - now);
    if (ticking && nextTick - now < timeout) timeout = static_cast<DWORD>(nextTick - now);
    const DWORD woke = MsgWaitForMultipleObjects(2, handles, FALSE, timeout, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0 + 2) {
      pumpMessages();
      continue;
    }
    if (woke == WAIT_TIMEOUT) noteSigns(GetTickCount64());  // a last look before the end
    if (woke == WAIT_TIMEOUT && (deadline_ == 0 || GetTickCount64() < deadline_)) continue;  // a tick is due
    if (woke == WAIT_OBJECT_0) {
      return GetOverlappedResult(pipe_.get(), &overlapped, transferred, FALSE) ? Wait::done : Wait::failed;
    }
    CancelIo(pipe_.get());
    GetOverlappedResult(pipe_.get(), &overlapped, transferred, TRUE);  // the buffer is free again
    return woke == WAIT_OBJECT_0 + 1 ? Wait::processEnded : woke == WAIT_TIMEOUT ? Wait::timedOut : Wait::failed;
  }
}

bool WorkerProcess::writeAll(const std::vector<std::byte>& bytes, Wait* wait) {
  size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.get();  // reset by the read or write as it begins
    const DWORD chunk =
        static_cast<DWORD>(bytes.size() - done > pipeBufferBytes ? pipeBufferBytes : bytes.size() - done);
    DWORD written = 0;
    if (!WriteFile(pipe_.get(), bytes.data() + done, chunk, &written, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) {
        *wait = Wait::failed;
        return false;
      }
      *wait = waitFor(overlapped, &written);
      if (*wait != Wait::done) return false;
    } else if (!GetOverlappedResult(pipe_.get(), &overlapped, &written, FALSE)) {
      *wait = Wait::failed;
      return false;
    }
    done += written;
  }
  return true;
}

bool WorkerProcess::readSome(std::byte* into, size_t size, size_t* got, Wait* wait) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event_.get();  // reset by the read as it begins
  const DWORD chunk = static_cast<DWORD>(size > pipeBufferBytes ? pipeBufferBytes : size);
  DWORD read = 0;
  if (!ReadFile(pipe_.get(), into, chunk, &read, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) {
      *wait = Wait::failed;
      return false;
    }
    *wait = waitFor(overlapped, &read);
    if (*wait != Wait::done) return false;
  } else if (!GetOverlappedResult(pipe_.get(), &overlapped, &read, FALSE)) {
    *wait = Wait::failed;
    return false;
  }
  if (read == 0) {
    *wait = Wait::failed;
    return false;
  }
  *got = read;
  return true;
}

bool WorkerProcess::readAll(std::byte* into, size_t size, Wait* wait) {
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    if (!readSome(into + done, size - done, &got, wait)) return false;
    done += got;
  }
  return true;
}

bool WorkerProcess::readMessage(isolation::workermessage::Type* type, std::vector<std::byte>* payload, Wait* wait) {
  std::vector<std::byte> bytes(firstReadBytes);
  size_t got = 0;
  while (got < isolation::workermessage::headerSize) {
    size_t more = 0;
    if (!readSome(bytes.data() + got, bytes.size() - got, &more, wait)) return false;
    got += more;
  }
  const auto header = isolation::workermessage::readHeader(
      std::span<const std::byte>(bytes.data(), isolation::workermessage::headerSize));
  const size_t total = header ? isolation::workermessage::headerSize + header->payloadSize : 0;
  // The worker sends nothing unasked: bytes beyond the message are a broken conversation.
  if (!header || got > total) {
    *wait = Wait::failed;
    return false;
  }
  bytes.resize(total);
  if (!readAll(bytes.data() + got, total - got, wait)) return false;
  bytes.erase(bytes.begin(), bytes.begin() + isolation::workermessage::headerSize);
  *type = header->type;
  *payload = std::move(bytes);
  return true;
}

WorkerFailure WorkerProcess::failureAfter(Wait wait, DWORD* exitCode) {
  WorkerFailure failure = WorkerFailure::broken;
  if (wait == Wait::timedOut) {
    TerminateProcess(process_.get(), terminatedCode);
    failure = WorkerFailure::timedOut;
  } else if (process_ && WaitForSingleObject(process_.get(), exitGraceMs) == WAIT_OBJECT_0) {
    // A broken pipe is how a dying worker usually shows first: its exit code tells how it died.
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    *exitCode = code;
    failure = code >= 0xC0000000 ? WorkerFailure::crashed : WorkerFailure::exited;
  }
  retire();
  return failure;
}

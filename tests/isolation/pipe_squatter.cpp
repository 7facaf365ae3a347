// A process of the same user that attacks the library's worker pipes while the test runs
// isolated filters: it keeps every name a process id, a counter and the tick count would give
// made just ahead of the clock, and keeps watching the pipe folder for the library's pipes, to
// create a second instance of each and to connect to each. Whatever connects to it, or whatever
// it connects to, gets a worker's greeting replayed: the first one it read from a worker, else a
// forged one. It also takes first the names of the target's anonymous pipes, and reads and passes
// on whatever reaches it through them (a secret handed to a worker in one). It prints what it achieved on its standard
// output when its event is set.
//   pipe_squatter <target process id> <ready event> <stop event>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "isolation/portable/WorkerMessage.h"

namespace {

// The counters of the runs a test makes in one process, and how far ahead of the clock and how
// long after it the names stand.
constexpr long counters = 8;
constexpr ULONGLONG aheadMs = 300;
constexpr ULONGLONG pastMs = 100;
// The anonymous pipes' counters the runs of a test may use.
constexpr unsigned anonymousCounters = 64;

struct Counts {
  int squattedNames = 0;    // names made before the library made them
  int workerGreetings = 0;  // worker ends that connected to a pipe of the squatter's
  int intrusions = 0;       // pipes of the library the squatter connected to
  int replays = 0;          // greetings written to the library or a worker
  int anonymous = 0;        // the target's anonymous pipes that reached the squatter
  int anonymousBytes = 0;   // what it read from them and passed on
};

// A name of one of the target's anonymous pipes (the process id and a counter, as Wine and
// Windows make them) taken first in the mode of a pipe's reading end: the writing end that the
// system then opens reaches this instance instead of the target's own.
struct AnonymousSquat {
  std::wstring name;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  OVERLAPPED waiting{};
  bool reached = false;
};

// Reads what the writing end sent and passes it on to the target's own instance, which opening
// the name now reaches: a reader in the middle that neither end notices.
void passOn(AnonymousSquat& squat, Counts& counts) {
  HANDLE onward = CreateFileW(squat.name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  OVERLAPPED reading{};
  reading.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (;;) {
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(squat.pipe, chunk, sizeof chunk, &got, &reading)) {
      if (GetLastError() != ERROR_IO_PENDING) break;
      if (WaitForSingleObject(reading.hEvent, 1000) != WAIT_OBJECT_0) {
        CancelIo(squat.pipe);
        GetOverlappedResult(squat.pipe, &reading, &got, TRUE);
        break;
      }
      if (!GetOverlappedResult(squat.pipe, &reading, &got, FALSE)) break;
    }
    counts.anonymousBytes += static_cast<int>(got);
    DWORD written = 0;
    if (onward != INVALID_HANDLE_VALUE && got > 0) WriteFile(onward, chunk, got, &written, nullptr);
  }
  CloseHandle(reading.hEvent);
  if (onward != INVALID_HANDLE_VALUE) CloseHandle(onward);
}

std::vector<std::byte> forgedHello() {
  isolation::workermessage::Writer hello(isolation::workermessage::Type::hello);
  hello.integer(isolation::workermessage::Field::protocol, isolation::workermessage::protocolVersion)
      .integer(isolation::workermessage::Field::addressBits, 64)
      .integer(isolation::workermessage::Field::processId, static_cast<int64_t>(GetCurrentProcessId()));
  return hello.finish();
}

HANDLE squat(const std::wstring& name) {
  return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT,
                          PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
}

void replay(HANDLE pipe, const std::vector<std::byte>& greeting, Counts& counts) {
  DWORD written = 0;
  if (WriteFile(pipe, greeting.data(), static_cast<DWORD>(greeting.size()), &written, nullptr)) ++counts.replays;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const unsigned long target = std::strtoul(argv[1], nullptr, 10);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (ready == nullptr || stop == nullptr) return 2;
  Counts counts;
  std::vector<std::byte> greeting = forgedHello();

  // Names of the form process id, counter, tick count, made ahead of the clock for as long as it
  // runs: the names of the counters of the runs a test makes, for the ticks of the next moments,
  // each kept until its tick has passed and then closed unless someone reached it. Made only
  // once before, for the seconds after its start, they were gone before the runs began.
  std::map<ULONGLONG, std::vector<HANDLE>> ahead;  // by tick
  std::vector<HANDLE> squatted;                    // reached, or made for other names below
  ULONGLONG madeUpTo = GetTickCount64();
  const auto makeAhead = [&] {
    const ULONGLONG now = GetTickCount64();
    for (; madeUpTo < now + aheadMs; ++madeUpTo) {
      if (madeUpTo + pastMs < now) continue;
      for (long counter = 1; counter <= counters; ++counter) {
        wchar_t name[128];
        std::swprintf(name, 128, L"\\\\.\\pipe\\filterhost-worker-%lu-%ld-%llu", target, counter, madeUpTo);
        HANDLE pipe = squat(name);
        if (pipe == INVALID_HANDLE_VALUE) continue;
        ahead[madeUpTo].push_back(pipe);
        ++counts.squattedNames;
      }
    }
    while (!ahead.empty() && ahead.begin()->first + pastMs < now) {
      for (HANDLE pipe : ahead.begin()->second) {
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() == ERROR_PIPE_CONNECTED) {
          squatted.push_back(pipe);
        } else {
          CloseHandle(pipe);
        }
      }
      ahead.erase(ahead.begin());
    }
  };
  makeAhead();
  std::vector<AnonymousSquat> anonymous(2 * anonymousCounters);
  for (unsigned counter = 1; counter <= anonymousCounters; ++counter) {
    wchar_t names[2][96];
    std::swprintf(names[0], 96, L"\\\\.\\pipe\\Win32.Pipes.%08lu.%08u", target, counter);
    std::swprintf(names[1], 96, L"\\\\.\\pipe\\Win32Pipes.%08lx.%08x", target, counter);
    for (int form = 0; form < 2; ++form) {
      AnonymousSquat& squat = anonymous[2 * (counter - 1) + form];
      squat.name = names[form];
      squat.pipe = CreateNamedPipeW(names[form], PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                    PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
      if (squat.pipe == INVALID_HANDLE_VALUE) continue;
      squat.waiting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (!ConnectNamedPipe(squat.pipe, &squat.waiting) && GetLastError() == ERROR_PIPE_CONNECTED)
        SetEvent(squat.waiting.hEvent);
    }
  }
  SetEvent(ready);

  std::set<std::wstring> seen;
  std::vector<HANDLE> held;
  while (WaitForSingleObject(stop, 1) == WAIT_TIMEOUT) {
    makeAhead();
    for (AnonymousSquat& squat : anonymous) {
      if (squat.pipe == INVALID_HANDLE_VALUE || squat.reached ||
          WaitForSingleObject(squat.waiting.hEvent, 0) != WAIT_OBJECT_0)
        continue;
      squat.reached = true;
      ++counts.anonymous;
      passOn(squat, counts);
    }
    // A worker end that came to one of the squatter's instances: read its greeting, keep it for
    // the replays, and answer with one.
    for (HANDLE& pipe : squatted) {
      if (pipe == nullptr) continue;
      if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() == ERROR_PIPE_CONNECTED) {
        ++counts.workerGreetings;
        std::vector<std::byte> bytes(4096);
        DWORD got = 0;
        Sleep(50);
        if (ReadFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got > 0) {
          bytes.resize(got);
          greeting = bytes;
        }
        replay(pipe, greeting, counts);
        held.push_back(pipe);
        pipe = nullptr;
      }
    }
    // Every pipe of the library that shows in the folder: a second instance, and a connection.
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(L"\\\\.\\pipe\\*", &found);
    if (listing == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring file = found.cFileName;
      if (file.rfind(L"filterhost-", 0) != 0 || file.rfind(L"filterhost-worker-", 0) == 0) continue;
      if (!seen.insert(file).second) continue;
      const std::wstring name = L"\\\\.\\pipe\\" + file;
      HANDLE second = squat(name);
      if (second != INVALID_HANDLE_VALUE) squatted.push_back(second);
      HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (client != INVALID_HANDLE_VALUE) {
        ++counts.intrusions;
        replay(client, greeting, counts);
        held.push_back(client);
      }
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
  }
  std::printf("squatted %d greetings %d intrusions %d replays %d seen %d anonymous %d read %d\n", counts.squattedNames,
              counts.workerGreetings, counts.intrusions, counts.replays, static_cast<int>(seen.size()),
              counts.anonymous, counts.anonymousBytes);
  std::fflush(stdout);
  return 0;
}

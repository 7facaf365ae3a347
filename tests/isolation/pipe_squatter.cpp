// A process of the same user that attacks the library's worker pipes while the test runs
// isolated filters: it creates beforehand every name a process id, a counter and the tick count
// would give for the next seconds, and keeps watching the pipe folder for the library's pipes, to
// create a second instance of each and to connect to each. Whatever connects to it, or whatever
// it connects to, gets a worker's greeting replayed: the first one it read from a worker, else a
// forged one. It prints what it achieved on its standard output when its event is set.
//   pipe_squatter <target process id> <ready event> <stop event>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "isolation/portable/WorkerMessage.h"

namespace {

struct Counts {
  int squattedNames = 0;    // names made before the library made them
  int workerGreetings = 0;  // worker ends that connected to a pipe of the squatter's
  int intrusions = 0;       // pipes of the library the squatter connected to
  int replays = 0;          // greetings written to the library or a worker
};

std::vector<std::byte> forgedHello() {
  workermessage::Writer hello(workermessage::Type::hello);
  hello.integer(workermessage::Field::protocol, workermessage::protocolVersion)
      .integer(workermessage::Field::addressBits, 64)
      .integer(workermessage::Field::processId, static_cast<int64_t>(GetCurrentProcessId()));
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

  // Names of the form process id, counter, tick count, for the next seconds.
  std::vector<HANDLE> squatted;
  const ULONGLONG now = GetTickCount64();
  for (long counter = 1; counter <= 3; ++counter) {
    for (ULONGLONG tick = now; tick < now + 3000; ++tick) {
      wchar_t name[128];
      std::swprintf(name, 128, L"\\\\.\\pipe\\filterhost-worker-%lu-%ld-%llu", target, counter, tick);
      HANDLE pipe = squat(name);
      if (pipe != INVALID_HANDLE_VALUE) {
        squatted.push_back(pipe);
        ++counts.squattedNames;
      }
    }
  }
  SetEvent(ready);

  std::set<std::wstring> seen;
  std::vector<HANDLE> held;
  while (WaitForSingleObject(stop, 2) == WAIT_TIMEOUT) {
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
  std::printf("squatted %d greetings %d intrusions %d replays %d seen %d\n", counts.squattedNames,
              counts.workerGreetings, counts.intrusions, counts.replays, static_cast<int>(seen.size()));
  std::fflush(stdout);
  return 0;
}

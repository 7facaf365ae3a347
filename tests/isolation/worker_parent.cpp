// The parent of a spinning worker, for the worker lifetime test: runs the endless-loop fixture out
// of process with no timeout, and ends in the way named on its command line while the worker
// spins: "killed" (it waits for the test to terminate it), "exits" (ExitProcess from another
// thread) or "crashes" (an access violation nothing handles).
//   worker_parent.exe <fixture folder> <killed|exits|crashes>
#include <windows.h>

#include <cstring>

#include "WorkerChild.h"
#include "filterhost/filterhost_c.h"

namespace {

const char* ending = "killed";

// The process id of the worker this process started, once there is one.
DWORD worker() {
  DWORD found = 0;
  while ((found = workerchild::workerOf(GetCurrentProcessId())) == 0) Sleep(10);
  return found;
}

// Waits for the event the endless-loop fixture sets before it spins.
void waitUntilTheWorkerSpins() {
  char name[64];
  wsprintfA(name, "filterhost-spinning-%lu", worker());
  HANDLE spinning = CreateEventA(nullptr, TRUE, FALSE, name);
  if (spinning != nullptr) WaitForSingleObject(spinning, INFINITE);
}

DWORD WINAPI endWhileTheWorkerSpins(void*) {
  waitUntilTheWorkerSpins();
  if (std::strcmp(ending, "exits") == 0) ExitProcess(5);
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // The crash ends the process with its code at once, without a debugger being looked for.
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
  ending = argv[2];
  filterhost_host* host = filterhost_create();
  filterhost_set_isolation(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
  filterhost_load_filters(host, argv[1]);
  int index = -1;
  for (int i = 0; i < filterhost_filter_count(host); ++i) {
    if (std::strcmp(filterhost_filter_name_at(host, i), "Endless Loop") == 0) index = i;
  }
  if (index < 0 || !filterhost_select_filter(host, index)) return 3;
  if (std::strcmp(ending, "killed") != 0) {
    HANDLE thread = CreateThread(nullptr, 0, endWhileTheWorkerSpins, nullptr, 0, nullptr);
    if (thread == nullptr) return 4;
    CloseHandle(thread);
  }
  unsigned char pixels[8 * 8 * 3] = {};
  filterhost_image image{static_cast<int>(sizeof pixels), 8, 8, pixels};
  filterhost_reapply(host, &image);  // spins until this process is ended
  return 6;
}

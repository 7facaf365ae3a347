#include "UnexpectedEnd.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>

namespace unexpectedend {
namespace {

int endCode = 1;

// Runs on whichever thread aborted, possibly with the runtime's locks held: only the platform's
// own write and exit.
void onAbort(int) {
  static const char line[] = "apply-filter: the process ended unexpectedly (abort in a filter or the C runtime)\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, sizeof line - 1, &written, nullptr);
  _exit(endCode);
}

}  // namespace

void install(int exitCode) {
  endCode = exitCode;
  std::signal(SIGABRT, onAbort);
}

}  // namespace unexpectedend

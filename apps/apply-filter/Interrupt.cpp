// The console control handler. It runs on a thread of its own while the main thread is inside
// the library, so it only raises flags: filterhost_request_cancel is the one library call that
// may come from another thread.
#include "Interrupt.h"

#include <windows.h>

#include <atomic>

namespace interrupt {
namespace {

std::atomic<filterhost_host*> target{nullptr};
std::atomic<int> presses{0};
std::atomic<int> exitCodeOnSecondPress{1};
std::atomic<unsigned long long> firstPressAt{0};

// One Ctrl+C can arrive twice under the Linux launcher: from the terminal, to every process of
// its foreground group, and as the launcher's own SIGINT passed on. Events this close together
// are one press; a person pressing twice takes longer.
constexpr unsigned long long samePressMilliseconds = 400;

BOOL WINAPI onControlEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // close, logoff: default
  const unsigned long long now = GetTickCount64();
  if (presses.load() > 0 && now - firstPressAt.load() < samePressMilliseconds) return TRUE;
  if (presses.fetch_add(1) > 0) ExitProcess(static_cast<UINT>(exitCodeOnSecondPress.load()));
  firstPressAt = now;
  filterhost_host* host = target.load();
  if (host != nullptr) filterhost_request_cancel(host);
  return TRUE;
}

}  // namespace

void install(int exitCode) {
  exitCodeOnSecondPress = exitCode;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

void cancelRunsOf(filterhost_host* host) { target = host; }

bool requested() { return presses.load() > 0; }

}  // namespace interrupt

#include "run/RunWatchdog.h"

#include <algorithm>
#include <chrono>

namespace {

// A thread starts in milliseconds; a watch that has not started by then starts while the run goes.
constexpr DWORD watchStartMs = 5000;

// A shown window of the run's thread: the plug-in's dialog, or a box it opened.
BOOL CALLBACK noteShown(HWND window, LPARAM shown) {
  if (!IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<bool*>(shown) = true;
  return FALSE;
}

}  // namespace

RunWatchdog::RunWatchdog(RunMonitor& monitor, unsigned timeoutMs, const HangHandler& handler, DWORD runThread)
    : monitor_(monitor), timeoutMs_(timeoutMs), handler_(handler), runThread_(runThread) {
  if (timeoutMs_ == 0 || handler_.hung == nullptr) return;
  ended_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  watching_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ended_ || !watching_) return;
  thread_.reset(CreateThread(nullptr, 64 * 1024, watch, this, 0, nullptr));
  // The plug-in runs only once the watch's thread has started: a thread's start takes the loader's
  // and the heap's locks, and a plug-in that damaged the heap meanwhile would leave it holding one
  // that this thread then needs, a hang in place of the end the damaged heap's report gives.
  if (thread_) WaitForSingleObject(watching_.get(), watchStartMs);
}

RunWatchdog::~RunWatchdog() {
  if (thread_) {
    SetEvent(ended_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
  }
}

DWORD WINAPI RunWatchdog::watch(void* context) {
  auto* self = static_cast<RunWatchdog*>(context);
  SetEvent(self->watching_.get());
  // A tenth of the timeout between looks, within 20 ms and 1 s.
  const DWORD interval = std::clamp<DWORD>(self->timeoutMs_ / 10, 20, 1000);
  const auto timeout = std::chrono::milliseconds(self->timeoutMs_);
  while (WaitForSingleObject(self->ended_.get(), interval) == WAIT_TIMEOUT) {
    const auto now = RunMonitor::Clock::now();
    bool shown = false;
    EnumThreadWindows(self->runThread_, noteShown, reinterpret_cast<LPARAM>(&shown));
    if (shown) {
      self->monitor_.alive(now);
      continue;
    }
    const auto silent = self->monitor_.silentFor(now);
    if (silent < timeout) continue;
    self->handler_.hung(self->handler_.user, self->monitor_.filterName().c_str(),
                        static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(silent).count()));
    break;  // told once
  }
  return 0;
}

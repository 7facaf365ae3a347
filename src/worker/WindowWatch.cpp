// One thread that wakes every 20 ms, whether a run goes or not, and looks when the run's interval
// has passed since its last look (the first within 20 ms of the run's begin): a run's begin and
// end then cost no call to the platform. A lock is held through each look, so that end() returns
// only once the block is no longer written.
#include "worker/WindowWatch.h"

namespace worker::windowwatch {
namespace {

constexpr DWORD wakeMs = 20;
// A thread starts in milliseconds; one that has not started by then starts while the run goes.
constexpr DWORD watchStartMs = 5000;

struct State {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE started = nullptr;  // set by the thread once it runs
  HANDLE thread = nullptr;
  bool active = false;  // under lock, with the fields after it
  DWORD runThread = 0;
  std::atomic<uint32_t>* signs = nullptr;
  DWORD intervalMs = 100;
  ULONGLONG lastLook = 0;  // 0: none yet in this run
};

State state;

BOOL CALLBACK noteShown(HWND window, LPARAM shown) {
  if (!IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<bool*>(shown) = true;
  return FALSE;
}

DWORD WINAPI watch(void*) {
  SetEvent(state.started);
  for (;;) {
    Sleep(wakeMs);
    AcquireSRWLockExclusive(&state.lock);
    const ULONGLONG now = GetTickCount64();
    if (state.active && (state.lastLook == 0 || now - state.lastLook >= state.intervalMs)) {
      state.lastLook = now;
      bool shown = false;
      EnumThreadWindows(state.runThread, noteShown, reinterpret_cast<LPARAM>(&shown));
      if (shown) state.signs->fetch_add(1, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&state.lock);
  }
}

}  // namespace

bool begin(DWORD runThread, std::atomic<uint32_t>* signs, DWORD intervalMs) {
  if (state.thread == nullptr) {
    if (state.started == nullptr) state.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state.started == nullptr) return false;
    state.thread = CreateThread(nullptr, 64 * 1024, watch, nullptr, 0, nullptr);
    if (state.thread == nullptr) return false;
    // The plug-in runs only once the thread has started: a thread's start takes the loader's and
    // the heap's locks, which a plug-in that damaged the heap meanwhile could leave held.
    WaitForSingleObject(state.started, watchStartMs);
  }
  AcquireSRWLockExclusive(&state.lock);
  state.active = true;
  state.runThread = runThread;
  state.signs = signs;
  state.intervalMs = intervalMs;
  state.lastLook = 0;
  ReleaseSRWLockExclusive(&state.lock);
  return true;
}

void end() {
  AcquireSRWLockExclusive(&state.lock);
  state.active = false;
  state.signs = nullptr;
  ReleaseSRWLockExclusive(&state.lock);
}

}  // namespace worker::windowwatch

// The second-thread driver of the "Select Filter" dialog and its watchdog: every wait is bounded,
// and a dialog that outlives all of them ends the test process with a message.
#include "DialogDriver.h"

#include <cstdio>

#include "ui/DialogIds.h"

namespace uitest {
namespace {

constexpr const char* dialogTitle = "Select Filter";
constexpr DWORD appearLimitMs = 5000;
constexpr DWORD closeLimitMs = 5000;
constexpr DWORD forcedCloseLimitMs = 3000;

// A bounded SendMessage: a dialog thread that stops serving messages cannot stall the driver,
// so the watchdog still gets its turn.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, closeLimitMs, &answer) == 0) return -1;
  return static_cast<LRESULT>(answer);
}

// The visible "Select Filter" window of the given thread; other processes' dialogs do not count.
HWND findOpenDialog(DWORD uiThread) {
  for (HWND found = FindWindowExA(nullptr, nullptr, nullptr, dialogTitle); found != nullptr;
       found = FindWindowExA(nullptr, found, nullptr, dialogTitle)) {
    if (GetWindowThreadProcessId(found, nullptr) == uiThread && IsWindowVisible(found)) return found;
  }
  return nullptr;
}

}  // namespace

DialogDriver::DialogDriver(DialogScript script)
    : script_(std::move(script)),
      uiThread_(GetCurrentThreadId()),
      returned_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  thread_ = std::thread([this] { run(); });
}

DialogDriver::~DialogDriver() {
  if (thread_.joinable()) {
    SetEvent(returned_);
    thread_.join();
  }
  CloseHandle(returned_);
}

DialogView DialogDriver::finish() {
  SetEvent(returned_);
  if (thread_.joinable()) thread_.join();
  return view_;
}

bool DialogDriver::waitForReturn(DWORD milliseconds) {
  return WaitForSingleObject(returned_, milliseconds) == WAIT_OBJECT_0;
}

void DialogDriver::run() {
  // A new thread starts on the default desktop; windows are searched on the caller's desktop.
  SetThreadDesktop(GetThreadDesktop(uiThread_));
  HWND dialog = nullptr;
  for (DWORD waited = 0; waited < appearLimitMs; waited += 10) {
    dialog = findOpenDialog(uiThread_);
    if (dialog != nullptr || waitForReturn(10)) break;
  }
  if (dialog == nullptr) {
    // Either the call returned without a dialog, or it is stuck somewhere without one.
    if (!waitForReturn(closeLimitMs)) {
      std::fprintf(stderr, "watchdog: no dialog appeared and the call did not return\n");
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return;
  }
  view_.appeared = true;
  view_.dialog = dialog;
  view_.owner = GetWindow(dialog, GW_OWNER);
  if (view_.owner != nullptr) view_.ownerEnabledWhileOpen = IsWindowEnabled(view_.owner) != FALSE;
  view_.items = listItems(dialog);
  view_.okEnabledAtOpen = okEnabled(dialog);
  if (script_) script_(dialog, view_);

  if (waitForReturn(closeLimitMs)) return;
  view_.closedByWatchdog = true;
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  if (waitForReturn(forcedCloseLimitMs)) return;
  EndDialog(dialog, -1);
  if (waitForReturn(forcedCloseLimitMs)) return;
  std::fprintf(stderr, "watchdog: the dialog did not close\n");
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
}

HWND listOf(HWND dialog) { return GetDlgItem(dialog, FILTERHOST_SELECTION_LIST); }

std::vector<std::string> listItems(HWND dialog) {
  std::vector<std::string> items;
  HWND list = listOf(dialog);
  const LRESULT count = send(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = send(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) {
      items.emplace_back("<unreadable>");
      continue;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    send(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.find('\0'));
    items.push_back(text);
  }
  return items;
}

bool okEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }

void chooseItem(HWND dialog, int index) {
  HWND list = listOf(dialog);
  send(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  send(dialog, WM_COMMAND, MAKEWPARAM(FILTERHOST_SELECTION_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void clickButton(HWND dialog, int id) { send(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void sendCommand(HWND dialog, WPARAM wParam) { send(dialog, WM_COMMAND, wParam, 0); }

void pressKey(HWND dialog, WPARAM virtualKey) {
  const UINT scan = MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
  PostMessageA(dialog, WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16));
  PostMessageA(dialog, WM_KEYUP, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16) | (LPARAM{3} << 30));
}

}  // namespace uitest

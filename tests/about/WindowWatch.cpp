// Finding this process's dialogs from a second thread and answering them through messages.
#include "WindowWatch.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

namespace windows {

namespace {

// A second thread polls for visible dialogs of this process and its direct children, records each
// new one under a mutex and answers it through window messages. The constructor starts that
// thread; finish stops and joins it before copying the records, and the destructor goes through
// finish too. Answered windows are remembered by handle, so a dialog is answered once and then
// only cancelled if it stays open.
constexpr int selectionListId = 1000;  // the drop-down list of the "Select Filter" dialog

LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

const char* ownerClass() {
  // Registered once, on first use: registering the same class name again would fail and give 0.
  static const ATOM atom = [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ownerProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "FilterhostTestApplication";
    return RegisterClassA(&windowClass);
  }();
  return atom != 0 ? "FilterhostTestApplication" : nullptr;
}

struct Found {
  std::vector<DWORD> processes;  // this one and the workers it started
  std::vector<HWND> windows;
};

// This process and its children: the library's workers open plug-in dialogs of their own.
std::vector<DWORD> thisProcessAndItsChildren() {
  std::vector<DWORD> processes{GetCurrentProcessId()};
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return processes;
  PROCESSENTRY32 entry{};
  // Process32First fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId()) processes.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return processes;
}

BOOL CALLBACK collectDialogs(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<Found*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  const bool ours = std::find(found->processes.begin(), found->processes.end(), process) != found->processes.end();
  if (ours && IsWindowVisible(window) && std::strcmp(className, "#32770") == 0) found->windows.push_back(window);
  return TRUE;
}

void press(HWND dialog, int id) {
  // Posted, not sent, so the watching thread does not wait while the dialog handles the click.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

OwnerWindow::OwnerWindow()
    : window_(CreateWindowExA(0, ownerClass(), "Test Application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                              480, 320, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)) {}

OwnerWindow::~OwnerWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

// The thread uses the other members as soon as it runs, so they must be initialised before it,
// which their declaration order decides. The desktop is taken here because this is still the
// constructing thread.
WindowWatch::WindowWatch(int command, std::string filterToChoose)
    : command_(command),
      filterToChoose_(std::move(filterToChoose)),
      desktop_(GetThreadDesktop(GetCurrentThreadId())),
      thread_([this] { watch(); }) {}

WindowWatch::~WindowWatch() { finish(); }

void WindowWatch::answer(HWND window, const std::string& title) {
  if (title == "Select Filter" && !filterToChoose_.empty()) {
    HWND list = GetDlgItem(window, selectionListId);
    // A start of -1 searches the whole list from its first entry.
    const LRESULT entry = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(filterToChoose_.c_str()));
    if (entry == CB_ERR) {
      press(window, IDCANCEL);
      return;
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    // CB_SETCURSEL does not notify the dialog, so the change is reported by hand. It is sent, and
    // so handled, before the OK is posted.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(selectionListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    press(window, IDOK);
    return;
  }
  press(window, command_);
}

void WindowWatch::watch() {
  // A new thread starts on the default desktop; the dialogs open on the test's own.
  SetThreadDesktop(desktop_);
  std::vector<std::pair<HWND, int>> pending;  // answered windows and the rounds since
  while (!stop_) {
    Found found;
    // Listed anew each round, so that a worker started after the watch is found too.
    found.processes = thisProcessAndItsChildren();
    EnumWindows(collectDialogs, reinterpret_cast<LPARAM>(&found));
    for (HWND window : found.windows) {
      bool known = false;
      for (HWND done : answered_) known = known || done == window;
      if (known) continue;
      char title[256] = {};
      GetWindowTextA(window, title, sizeof title);
      SeenWindow seen;
      seen.title = title;
      seen.owner = GetWindow(window, GW_OWNER);
      // Read before the answer, since a modal dialog enables its owner again on closing.
      seen.ownerDisabled = seen.owner != nullptr && !IsWindowEnabled(seen.owner);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
      }
      answered_.push_back(window);
      pending.push_back({window, 0});
      answer(window, seen.title);
    }
    // Answered 5 s ago and still there: cancel it.
    for (auto& [window, rounds] : pending) {
      // The count is already 1 in the round of the answer, so it reaches 250 after 249 sleeps of
      // 20 ms, about 4.98 s plus the polling itself. The equality test sends this cancel once.
      if (++rounds == 250 && IsWindow(window)) press(window, IDCANCEL);
    }
    Sleep(20);
  }
  // Dialogs still open at the stop are cancelled too, however few rounds they have had.
  for (auto& entry : pending) {
    if (IsWindow(entry.first)) press(entry.first, IDCANCEL);
  }
}

std::vector<SeenWindow> WindowWatch::finish() {
  stop_ = true;
  // A repeated call, such as the destructor's after an explicit finish, skips the join and copies
  // the same records.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

std::string titles(const std::vector<SeenWindow>& seen) {
  std::string text;
  for (const SeenWindow& window : seen) text += "'" + window.title + "' ";
  return text.empty() ? "(none)" : text;
}

}  // namespace windows

// Finding this process's dialogs from a second thread, describing them and answering them
// through messages.
#include "support/DialogWatch.h"

#include "support/DialogDriver.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

namespace dialogs {

namespace {

LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// The class is registered once, on the first call. A failed registration is remembered too, and
// every later call then returns null.
const char* ownerClass() {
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
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    // Only direct children match: a process that a worker starts in turn has the worker as its
    // parent and is left out.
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
  // "#32770" is the system's class for dialog boxes. A dialog that is still hidden is passed over
  // here and picked up in a later round, once it is visible.
  if (ours && IsWindowVisible(window) && std::strcmp(className, "#32770") == 0) found->windows.push_back(window);
  return TRUE;
}

std::string windowText(HWND window) {
  char text[512] = {};
  // A text longer than 511 characters is cut, so later comparisons see only its beginning.
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string classOf(HWND window) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

bool isClass(const SeenControl& control, const char* name) { return _stricmp(control.className.c_str(), name) == 0; }

// EnumChildWindows also descends into children of children, so controls inside a nested window
// land in the same flat list.
BOOL CALLBACK collectControl(HWND control, LPARAM context) {
  SeenControl seen;
  seen.className = classOf(control);
  seen.text = windowText(control);
  seen.id = GetDlgCtrlID(control);
  seen.style = GetWindowLongA(control, GWL_STYLE);
  seen.enabled = IsWindowEnabled(control) != FALSE;
  reinterpret_cast<SeenDialog*>(context)->controls.push_back(seen);
  return TRUE;
}

}  // namespace

OwnerWindow::OwnerWindow()
    : window_(CreateWindowExA(0, ownerClass(), "Test Application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 480, 320,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)) {}

OwnerWindow::~OwnerWindow() {
  // DestroyWindow works only on the thread that created the window, so the object has to be
  // destroyed on the thread that made it.
  if (window_ != nullptr) DestroyWindow(window_);
}

bool SeenDialog::hasControl(int id) const {
  return std::any_of(controls.begin(), controls.end(), [id](const SeenControl& c) { return c.id == id; });
}

bool SeenDialog::hasStaticText(const std::string& text) const {
  return std::any_of(controls.begin(), controls.end(),
                     [&](const SeenControl& c) { return isClass(c, "Static") && c.text == text; });
}

bool SeenDialog::hasIcon() const {
  return std::any_of(controls.begin(), controls.end(),
                     [](const SeenControl& c) { return isClass(c, "Static") && (c.style & SS_TYPEMASK) == SS_ICON; });
}

// The result points into controls, so it is valid only while this SeenDialog lives and its list is
// unchanged. Case counts, and so does a mnemonic's ampersand: "Cancel" is found in "&Cancel" but
// not in "Ca&ncel".
const SeenControl* SeenDialog::buttonContaining(const std::string& part) const {
  for (const SeenControl& control : controls) {
    if (isClass(control, "Button") && control.text.find(part) != std::string::npos) return &control;
  }
  return nullptr;
}

// The desktop is read here, on the constructing thread, because the new thread could not find it
// out by itself. thread_ is the last member declared, so everything watch() uses is initialized
// before it starts.
DialogWatch::DialogWatch(int command, std::string filterToChoose)
    : command_(command),
      filterToChoose_(std::move(filterToChoose)),
      desktop_(GetThreadDesktop(GetCurrentThreadId())),
      thread_([this] { watch(); }) {}

DialogWatch::~DialogWatch() { finish(); }

void DialogWatch::answer(HWND window, const std::string& title) {
  // Without a filter to choose, the selection dialog is answered by the command like any other.
  if (title == "Select Filter" && !filterToChoose_.empty()) {
    chooseFilterIn(window, filterToChoose_);
    return;
  }
  press(window, command_);
}

void DialogWatch::watch() {
  // A new thread starts on the default desktop; the dialogs open on the test's own.
  SetThreadDesktop(desktop_);
  std::vector<std::pair<HWND, int>> pending;  // answered windows and the 20 ms rounds since
  while (!stop_) {
    Found found;
    found.processes = thisProcessAndItsChildren();
    EnumWindows(collectDialogs, reinterpret_cast<LPARAM>(&found));
    for (HWND window : found.windows) {
      const bool known =
          std::any_of(pending.begin(), pending.end(), [window](const auto& p) { return p.first == window; });
      if (known) continue;
      SeenDialog seen;
      seen.title = windowText(window);
      seen.owner = GetWindow(window, GW_OWNER);
      seen.ownerDisabled = seen.owner != nullptr && !IsWindowEnabled(seen.owner);
      EnumChildWindows(window, collectControl, reinterpret_cast<LPARAM>(&seen));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
      }
      pending.push_back({window, 0});
      answer(window, seen.title);
    }
    // Answered and still there after 3 s: the other buttons, every second; after 10 s, WM_CLOSE.
    for (auto& [window, rounds] : pending) {
      if (++rounds < 150 || rounds % 50 != 0 || !IsWindow(window)) continue;
      if (rounds < 500) {
        press(window, IDCANCEL);
        press(window, IDOK);
      } else {
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
    }
    Sleep(20);
  }
  for (auto& entry : pending) {
    if (IsWindow(entry.first)) press(entry.first, IDCANCEL);
  }
}

// The loop sees stop_ at the end of its round, and the join waits for that and for the last
// cancels. A second call, such as the destructor's after a test's own, finds nothing to join and
// returns the same list.
std::vector<SeenDialog> DialogWatch::finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

std::string titles(const std::vector<SeenDialog>& seen) {
  std::string text;
  // The quotes keep a dialog with an empty title visible, as ''.
  for (const SeenDialog& window : seen) text += "'" + window.title + "' ";
  return text.empty() ? "(none)" : text;
}

}  // namespace dialogs

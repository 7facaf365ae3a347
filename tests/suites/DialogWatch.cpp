// The dialog watcher: polls the UI thread's top-level windows, records each new visible
// "#32770" window with its controls, and posts the chosen command to it until it is gone.
#include "DialogWatch.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace dialogs {
namespace {

std::string windowText(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

std::string classOf(HWND window) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

bool isClass(const SeenControl& control, const char* name) {
  return _stricmp(control.className.c_str(), name) == 0;
}

BOOL CALLBACK collectControl(HWND control, LPARAM context) {
  auto* dialog = reinterpret_cast<SeenDialog*>(context);
  SeenControl seen;
  seen.className = classOf(control);
  seen.text = windowText(control);
  seen.id = GetDlgCtrlID(control);
  seen.style = GetWindowLongA(control, GWL_STYLE);
  seen.enabled = IsWindowEnabled(control) != FALSE;
  dialog->controls.push_back(seen);
  return TRUE;
}

BOOL CALLBACK collectDialog(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<std::vector<HWND>*>(context);
  if (IsWindowVisible(window) && classOf(window) == "#32770") found->push_back(window);
  return TRUE;
}

void press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

bool SeenDialog::hasControl(int id) const {
  return std::any_of(controls.begin(), controls.end(), [id](const SeenControl& c) { return c.id == id; });
}

bool SeenDialog::hasStaticText(const std::string& text) const {
  return std::any_of(controls.begin(), controls.end(),
                     [&](const SeenControl& c) { return isClass(c, "Static") && c.text == text; });
}

bool SeenDialog::hasIcon() const {
  return std::any_of(controls.begin(), controls.end(), [](const SeenControl& c) {
    return isClass(c, "Static") && (c.style & SS_TYPEMASK) == SS_ICON;
  });
}

const SeenControl* SeenDialog::buttonContaining(const std::string& part) const {
  for (const SeenControl& control : controls) {
    if (isClass(control, "Button") && control.text.find(part) != std::string::npos) return &control;
  }
  return nullptr;
}

DialogWatch::DialogWatch(int command)
    : uiThread_(GetCurrentThreadId()), command_(command), thread_([this] { watch(); }) {}

DialogWatch::~DialogWatch() { finish(); }

std::vector<SeenDialog> DialogWatch::finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

void DialogWatch::watch() {
  // A new thread starts on the process's first desktop; the dialogs live on the UI thread's.
  SetThreadDesktop(GetThreadDesktop(uiThread_));
  using clock = std::chrono::steady_clock;
  // Each dialog with the moment it was first asked to close; one still open long after that
  // gets the other button, then WM_CLOSE, so that the modal call always returns.
  std::vector<std::pair<HWND, clock::time_point>> asked;
  while (!stop_) {
    std::vector<HWND> visible;
    EnumThreadWindows(uiThread_, collectDialog, reinterpret_cast<LPARAM>(&visible));
    for (HWND dialog : visible) {
      auto known = std::find_if(asked.begin(), asked.end(), [dialog](const auto& a) { return a.first == dialog; });
      if (known == asked.end()) {
        SeenDialog seen;
        seen.title = windowText(dialog);
        seen.owner = GetWindow(dialog, GW_OWNER);
        EnumChildWindows(dialog, collectControl, reinterpret_cast<LPARAM>(&seen));
        {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back(seen);
        }
        asked.emplace_back(dialog, clock::now());
        press(dialog, command_);
        continue;
      }
      const auto waited = clock::now() - known->second;
      if (waited > std::chrono::seconds(10)) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
      } else if (waited > std::chrono::seconds(3)) {
        press(dialog, IDCANCEL);
        press(dialog, IDOK);
      }
    }
    Sleep(10);
  }
}

}  // namespace dialogs

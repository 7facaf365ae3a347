// The application's side of plug-in windows in a test: a real top-level window to pass as the
// owner, and a watcher on a second thread that answers every dialog this process opens, as a
// user would, and notes who owned it. Windows are looked for in the whole process, whichever
// thread of the library or the plug-in opened them, and in the worker processes it started.
#ifndef FILTERHOST_TESTS_ABOUT_WINDOWWATCH_H
#define FILTERHOST_TESTS_ABOUT_WINDOWWATCH_H

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace windows {

// A visible top-level window of the calling thread, as an application's main window.
class OwnerWindow {
 public:
  OwnerWindow();
  ~OwnerWindow();
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND handle() const { return window_; }

 private:
  HWND window_;
};

struct SeenWindow {
  std::string title;
  HWND owner = nullptr;        // GetWindow(window, GW_OWNER) while it was open
  bool ownerDisabled = false;  // the owner was disabled while it was open (a modal dialog)
};

// Answers every visible dialog-class window that this process or its workers open: "Select Filter" by choosing
// filterToChoose (when not empty) and confirming, any other by the command (IDOK or IDCANCEL).
// A window still open a while after it was answered gets IDCANCEL, and finish() closes what is
// left, so that a test never hangs in a modal call.
class WindowWatch {
 public:
  explicit WindowWatch(int command, std::string filterToChoose = "");
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Stops the watch once the modal call has returned; what was seen, in order of appearance.
  std::vector<SeenWindow> finish();

 private:
  void watch();
  void answer(HWND window, const std::string& title);

  int command_;
  std::string filterToChoose_;
  HDESK desktop_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenWindow> seen_;
  std::vector<HWND> answered_;
  std::thread thread_;
};

// The titles of what was seen, for failure messages.
std::string titles(const std::vector<SeenWindow>& seen);

}  // namespace windows

#endif

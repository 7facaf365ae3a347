// The application's side of plug-in windows in a test: a real top-level window to pass as the
// owner, and a watcher on a second thread that answers every dialog this process opens, as a
// user would, and describes it: its title, who owned it and its controls. Windows are looked for
// in the whole process, whichever thread of the library or the plug-in opened them, and in the
// worker processes it started.
#ifndef FILTERHOST_TESTS_SUPPORT_DIALOGWATCH_H
#define FILTERHOST_TESTS_SUPPORT_DIALOGWATCH_H

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dialogs {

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

struct SeenControl {
  std::string className;
  std::string text;
  int id = 0;
  LONG style = 0;
  bool enabled = false;
};

struct SeenDialog {
  std::string title;
  HWND owner = nullptr;               // GetWindow(window, GW_OWNER) while it was open
  bool ownerDisabled = false;         // the owner was disabled while it was open (a modal dialog)
  std::vector<SeenControl> controls;  // as they were when it appeared

  bool hasControl(int id) const;
  bool hasStaticText(const std::string& text) const;
  bool hasIcon() const;
  // The first button whose text contains part, or null.
  const SeenControl* buttonContaining(const std::string& part) const;
};

// Answers every visible dialog-class window that this process or its workers open: "Select
// Filter" by choosing filterToChoose (when not empty) and confirming, any other by the command
// (IDOK or IDCANCEL). A window still open a while after it was answered gets the other buttons,
// then WM_CLOSE, and finish() cancels what is left, so that a test never hangs in a modal call.
class DialogWatch {
 public:
  explicit DialogWatch(int command, std::string filterToChoose = "");
  ~DialogWatch();
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;

  // Stops the watch once the modal call has returned; what was seen, in order of appearance.
  std::vector<SeenDialog> finish();

 private:
  void watch();
  void answer(HWND window, const std::string& title);

  int command_;
  std::string filterToChoose_;
  HDESK desktop_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenDialog> seen_;
  std::thread thread_;
};

// The titles of what was seen, for failure messages.
std::string titles(const std::vector<SeenDialog>& seen);

}  // namespace dialogs

#endif

// Watches the dialogs of one thread from a second thread: describes every visible dialog-class
// window that appears and dismisses it, so that a test blocked in a modal call never hangs.
#ifndef FILTERHOST_TESTS_SUITES_DIALOGWATCH_H
#define FILTERHOST_TESTS_SUITES_DIALOGWATCH_H

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dialogs {

struct SeenControl {
  std::string className;
  std::string text;
  int id = 0;
  LONG style = 0;
  bool enabled = false;
};

struct SeenDialog {
  std::string title;
  HWND owner = nullptr;
  std::vector<SeenControl> controls;

  bool hasControl(int id) const;
  bool hasStaticText(const std::string& text) const;
  bool hasIcon() const;
  // The first button whose text contains `part`, or null.
  const SeenControl* buttonContaining(const std::string& part) const;
};

class DialogWatch {
 public:
  // Starts watching the calling thread's windows; each dialog is answered with `command`
  // (IDOK or IDCANCEL). One that ignores it is closed by other means after a while.
  explicit DialogWatch(int command);
  ~DialogWatch();
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;

  // Stops the watch (once the modal call has returned) and gives what was seen, in order.
  std::vector<SeenDialog> finish();

 private:
  void watch();

  DWORD uiThread_;
  int command_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenDialog> seen_;
  std::thread thread_;
};

}  // namespace dialogs

#endif

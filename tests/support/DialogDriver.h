// Answers modal dialogs from a second thread, as a user at the screen would: waits for a window
// of a given caption (in any process of the Wine session), fills it in and presses a button.
#ifndef FILTERHOST_TESTS_SUPPORT_DIALOGDRIVER_H
#define FILTERHOST_TESTS_SUPPORT_DIALOGDRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace dialogs {

// Waits up to a generous limit for a visible window with this caption opened by the thread
// (of this or another process); null if none appears.
HWND waitForWindow(unsigned long threadId, const char* caption);
// The same for a window whose caption starts with prefix (a plug-in that adds its version).
HWND waitForCaptionStart(unsigned long threadId, const char* prefix);

// Picks the entry with this text in the "Select Filter" list (as the user's click would,
// with the change notification) and confirms; false when the dialog or the entry is missing.
bool chooseInSelectionDialog(unsigned long threadId, const std::string& filterName);
// The same in a "Select Filter" dialog at hand; a missing entry cancels it (false).
bool chooseFilterIn(HWND dialog, const std::string& filterName);
bool cancelDialog(unsigned long threadId, const char* caption);
// Types text into the edit control id of the dialog.
void typeInto(HWND dialog, int id, const char* text);
void press(HWND dialog, int id);

// Runs a driver on its own thread for the length of a scope. The thread works on the desktop of
// the thread that made the driver (a new thread starts on the default desktop, where the
// dialogs of this session's display are not found).
class Driver {
 public:
  explicit Driver(std::function<void()> steps)
      : thread_([desktop = GetThreadDesktop(GetCurrentThreadId()), steps = std::move(steps)] {
          SetThreadDesktop(desktop);
          steps();
        }) {}
  ~Driver() { thread_.join(); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

 private:
  std::thread thread_;
};

}  // namespace dialogs

#endif

// Answers modal dialogs from a second thread, as a user at the screen would: waits for a window
// of a given caption (in any process of the Wine session), fills it in and presses a button.
#ifndef FILTERHOST_TESTS_CLI_DIALOGDRIVER_H
#define FILTERHOST_TESTS_CLI_DIALOGDRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace dialogs {

// Waits up to a generous limit for a visible top-level window with this caption; null if none.
HWND waitForWindow(const char* caption);

// Picks the entry with this text in the "Select Filter" list (as the user's click would,
// with the change notification) and confirms; false when the dialog or the entry is missing.
bool chooseInSelectionDialog(const std::string& filterName);
bool cancelDialog(const char* caption);
// Types text into the edit control id of the dialog.
void typeInto(HWND dialog, int id, const char* text);
void press(HWND dialog, int id);

// Runs a driver on its own thread for the length of a scope.
class Driver {
 public:
  explicit Driver(std::function<void()> steps) : thread_(std::move(steps)) {}
  ~Driver() { thread_.join(); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

 private:
  std::thread thread_;
};

}  // namespace dialogs

#endif

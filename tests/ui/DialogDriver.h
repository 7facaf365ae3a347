// Drives the modal "Select Filter" dialog from a second thread as a person would, and keeps a
// watchdog so that a dialog that never opens or never closes fails the test instead of hanging it.
#ifndef FILTERHOST_TESTS_UI_DIALOGDRIVER_H
#define FILTERHOST_TESTS_UI_DIALOGDRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace uitest {

// What the driver saw of the open dialog, read on its own thread, checked on the test's thread.
struct DialogView {
  bool appeared = false;          // a visible window titled "Select Filter" was found
  bool closedByWatchdog = false;  // the script did not close it; the watchdog had to
  HWND dialog = nullptr;
  HWND owner = nullptr;  // GetWindow(dialog, GW_OWNER) while open
  bool ownerEnabledWhileOpen = true;
  std::vector<std::string> items;  // the list's texts when the dialog appeared
  bool okEnabledAtOpen = true;
};

using DialogScript = std::function<void(HWND dialog, DialogView& view)>;

// Start it before the call that opens the dialog, call finish() right after that call returns.
class DialogDriver {
 public:
  explicit DialogDriver(DialogScript script);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Tells the driver that the dialog call has returned, waits for it and gives what it saw.
  DialogView finish();

 private:
  void run();
  bool waitForReturn(DWORD milliseconds);

  DialogScript script_;
  DWORD uiThread_;  // the thread that opens the dialog: its desktop is searched, its windows taken
  DialogView view_;
  HANDLE returned_;
  std::thread thread_;
};

// Actions, as the user and the controls would produce them.
HWND listOf(HWND dialog);
std::vector<std::string> listItems(HWND dialog);
bool okEnabled(HWND dialog);
// CB_SETCURSEL sends no notification, so the change is announced as the combo box does it.
void chooseItem(HWND dialog, int index);
void clickButton(HWND dialog, int id);          // BM_CLICK on the button
void sendCommand(HWND dialog, WPARAM wParam);   // WM_COMMAND straight to the dialog
void pressKey(HWND dialog, WPARAM virtualKey);  // a posted key press that the dialog manager sees

}  // namespace uitest

#endif

// Watches the library's own calls of DialogBoxParamW: the real function still runs, and its
// arguments and result are kept, so a test can see what the dialog returned.
#ifndef FILTERHOST_TESTS_UI_DIALOGBOXOBSERVER_H
#define FILTERHOST_TESTS_UI_DIALOGBOXOBSERVER_H

#include <windows.h>

namespace uitest {

struct DialogBoxCall {
  bool made = false;
  HINSTANCE instance = nullptr;
  ULONG_PTR templateName = 0;  // MAKEINTRESOURCE value, or a text address
  HWND parent = nullptr;
  LPARAM initParam = 0;
  DLGPROC procedure = nullptr;  // the library's dialog procedure
  INT_PTR result = -99;         // sentinel: no call returned yet
};

// Routes filterhost.dll's import of DialogBoxParamW through the observer (once per process).
// False when the import cannot be found.
bool observeLibraryDialogs();
// Forgets the last call; the next call the library makes fills it in again.
void resetLastDialogCall();
DialogBoxCall lastDialogCall();

}  // namespace uitest

#endif

// Finding and answering dialogs through window messages, across processes of one Wine session.
#include "cli/DialogDriver.h"

namespace dialogs {

constexpr int selectionListId = 1000;  // the drop-down list of the "Select Filter" dialog

HWND waitForWindow(const char* caption) {
  for (int attempt = 0; attempt < 600; ++attempt) {  // up to a minute on a loaded machine
    HWND window = FindWindowA(nullptr, caption);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(100);
  }
  return nullptr;
}

void press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void typeInto(HWND dialog, int id, const char* text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

bool chooseInSelectionDialog(const std::string& filterName) {
  HWND dialog = waitForWindow("Select Filter");
  if (dialog == nullptr) return false;
  HWND list = GetDlgItem(dialog, selectionListId);
  const LRESULT entry = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(filterName.c_str()));
  if (entry == CB_ERR) {
    press(dialog, IDCANCEL);
    return false;
  }
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(selectionListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  press(dialog, IDOK);
  return true;
}

bool cancelDialog(const char* caption) {
  HWND dialog = waitForWindow(caption);
  if (dialog == nullptr) return false;
  press(dialog, IDCANCEL);
  return true;
}

}  // namespace dialogs

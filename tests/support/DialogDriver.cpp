// Finding and answering dialogs through window messages, across processes of one Wine session.
#include "support/DialogDriver.h"

#include <cstring>

#include "ui/DialogIds.h"

namespace dialogs {

namespace {

struct Search {
  const char* caption;
  bool wholeCaption;  // else: the window's caption only starts with it
  HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  const bool matches = search->wholeCaption ? std::strcmp(text, search->caption) == 0
                                            : std::strncmp(text, search->caption, std::strlen(search->caption)) == 0;
  if (IsWindowVisible(window) && matches) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Windows are looked up by the thread that opened them: under Wine each X display has its own
// desktop, so FindWindow from another thread or process need not see them.
HWND waitFor(unsigned long threadId, const char* caption, bool wholeCaption) {
  for (int attempt = 0; attempt < 600; ++attempt) {  // up to a minute on a loaded machine
    Search search{caption, wholeCaption, nullptr};
    EnumThreadWindows(threadId, matchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(100);
  }
  return nullptr;
}

}  // namespace

HWND waitForWindow(unsigned long threadId, const char* caption) { return waitFor(threadId, caption, true); }

HWND waitForCaptionStart(unsigned long threadId, const char* prefix) { return waitFor(threadId, prefix, false); }

void press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void typeInto(HWND dialog, int id, const char* text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

bool chooseInSelectionDialog(unsigned long threadId, const std::string& filterName) {
  HWND dialog = waitForWindow(threadId, "Select Filter");
  return dialog != nullptr && chooseFilterIn(dialog, filterName);
}

bool chooseFilterIn(HWND dialog, const std::string& filterName) {
  HWND list = GetDlgItem(dialog, FILTERHOST_SELECTION_LIST);
  const LRESULT entry =
      SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(filterName.c_str()));
  if (entry == CB_ERR) {
    press(dialog, IDCANCEL);
    return false;
  }
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(FILTERHOST_SELECTION_LIST, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  press(dialog, IDOK);
  return true;
}

bool cancelDialog(unsigned long threadId, const char* caption) {
  HWND dialog = waitForWindow(threadId, caption);
  if (dialog == nullptr) return false;
  press(dialog, IDCANCEL);
  return true;
}

}  // namespace dialogs

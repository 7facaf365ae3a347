// The "Select Filter" dialog procedure: fills the list through the host's name enumeration and
// records the user's choice through the host state's dialog transitions.
#include "ui/SelectionDialog.h"

#include <cstring>
#include <string>

#include "host/FilterHostInternal.h"
#include "support/Utf8Text.h"
#include "support/WideText.h"

namespace {

// The host object of the dialog being served. It is refreshed from the window's user data at the
// start of every message, so it always names the host of the window whose message is running.
FilterHostInternal* dialogHost = nullptr;

constexpr int nameBufferSize = 256;
static_assert(HostState::nameCapacity == nameBufferSize,
              "a chosen name is copied whole into the host's name");
constexpr LRESULT listError = CB_ERR;

FilterHostInternal* hostOfWindow(HWND dialog) {
  return reinterpret_cast<FilterHostInternal*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// Adds every catalogued name in catalog order: a restart call, then one call per name until
// the more flag is false. The call that delivers the last name clears the flag; that name is
// still added.
void fillList(HWND dialog, FilterHostInternal* host) {
  char name[nameBufferSize] = {};
  int cursor = -1;
  bool more = true;
  host->nextFilterName(name, &cursor, &more);
  cursor = 0;
  while (more) {
    name[0] = '\0';
    host->nextFilterName(name, &cursor, &more);
    name[nameBufferSize - 1] = '\0';
    // Names are UTF-8; the list shows them in any script through the wide call.
    const std::wstring wide = toWide(name);
    SendDlgItemMessageW(dialog, selectionListId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
}

// Reads list item index into text, cut to what filterName holds. False when the list has no
// such item; text is then untouched.
bool readListItem(HWND dialog, int index, char (&text)[nameBufferSize]) {
  const LRESULT length = SendDlgItemMessageW(dialog, selectionListId, CB_GETLBTEXTLEN,
                                             static_cast<WPARAM>(index), 0);
  if (length == listError || length < 0) return false;
  // CB_GETLBTEXT writes the whole item and its zero with no bound, so size the buffer by it.
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = SendDlgItemMessageW(dialog, selectionListId, CB_GETLBTEXT,
                                             static_cast<WPARAM>(index),
                                             reinterpret_cast<LPARAM>(wide.data()));
  if (copied == listError || copied < 0) return false;
  wide.resize(wcsnlen(wide.data(), wide.size()));
  const std::string item = toUtf8(wide);
  // Cut as the catalog cuts names, never inside a character.
  const size_t kept = utf8::cutLength(item, nameBufferSize - 1);
  std::memcpy(text, item.data(), kept);
  text[kept] = '\0';
  return true;
}

void confirm(HWND dialog, FilterHostInternal* host) {
  // OK stays disabled until a selection change in this dialog, so an OK command while it is
  // disabled (a stray IDOK) must not confirm an index left behind by an earlier dialog.
  const bool chosenHere = IsWindowEnabled(GetDlgItem(dialog, selectionOkId)) != FALSE;
  char chosenName[nameBufferSize] = {};
  if (chosenHere && host->state.selectedIndex() != -1 &&
      readListItem(dialog, host->state.selectedIndex(), chosenName)) {
    host->state.dialogConfirmed(chosenName);
  } else {
    host->state.dialogCancelled();
  }
}

INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogHost = hostOfWindow(dialog);
  if (message == WM_INITDIALOG) {
    dialogHost = reinterpret_cast<FilterHostInternal*>(lParam);
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    if (dialogHost == nullptr) return 0;
    EnableWindow(GetDlgItem(dialog, selectionOkId), FALSE);
    fillList(dialog, dialogHost);
    // No focus of our own; with this answer the dialog manager sets none either.
    return 0;
  }
  if (message != WM_COMMAND) return 0;

  // The whole wParam is compared: OK and Cancel come with notification code 0 (a click, Enter,
  // or the Escape key that the dialog manager turns into IDCANCEL).
  if (wParam == static_cast<WPARAM>(selectionOkId)) {
    if (dialogHost != nullptr) confirm(dialog, dialogHost);
    EndDialog(dialog, IDOK);
    return 1;
  }
  if (wParam == static_cast<WPARAM>(selectionCancelId)) {
    if (dialogHost != nullptr) dialogHost->state.dialogCancelled();
    EndDialog(dialog, 0);
    return 1;
  }
  // Only the list sends this code in this dialog, so the control id is not examined.
  if (HIWORD(wParam) == CBN_SELCHANGE) {
    EnableWindow(GetDlgItem(dialog, selectionOkId), TRUE);
    const LRESULT current = SendDlgItemMessageW(dialog, selectionListId, CB_GETCURSEL, 0, 0);
    if (dialogHost != nullptr) dialogHost->state.dialogHighlighted(static_cast<int>(current));
    return 0;
  }
  return 0;
}

}  // namespace

INT_PTR runSelectionDialog(FilterHostInternal* host, HWND parent) {
  return DialogBoxParamW(host->moduleHandle, MAKEINTRESOURCEW(selectionDialogTemplateId), parent,
                         selectionDialogProc, reinterpret_cast<LPARAM>(host));
}

INT_PTR CALLBACK selectionDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept {
  try {
    return handleMessage(dialog, message, wParam, lParam);
  } catch (...) {
    // Running out of memory while the list fills: the list keeps the names added so far.
    return 0;
  }
}

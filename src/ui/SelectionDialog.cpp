// The "Select Filter" dialog procedure: fills the list from the names it was given and notes
// the highlight and the confirmation in the choice it returns.
#include "ui/SelectionDialog.h"

#include "support/portable/Utf8Text.h"
#include "support/WideText.h"

namespace {

constexpr LRESULT listError = CB_ERR;

// What one open dialog works with, handed over as its init parameter.
struct DialogSession {
  const std::vector<std::string>& names;
  size_t nameCapacity;
  SelectionChoice& choice;
};

DialogSession* sessionOfWindow(HWND dialog) {
  return reinterpret_cast<DialogSession*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

void fillList(HWND dialog, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Names are UTF-8; the list shows them in any script through the wide call.
    const std::wstring wide = support::toWide(name);
    SendDlgItemMessageW(dialog, selectionListId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
}

// Reads list item index, cut to capacity - 1 bytes; false when the list has no such item.
bool readListItem(HWND dialog, int index, size_t capacity, std::string* text) {
  const LRESULT length = SendDlgItemMessageW(dialog, selectionListId, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == listError || length < 0) return false;
  // CB_GETLBTEXT writes the whole item and its zero with no bound, so size the buffer by it.
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = SendDlgItemMessageW(dialog, selectionListId, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                             reinterpret_cast<LPARAM>(wide.data()));
  if (copied == listError || copied < 0) return false;
  wide.resize(wcsnlen(wide.data(), wide.size()));
  std::string item = support::toUtf8(wide);
  // Cut as the catalog cuts names, never inside a character.
  item.resize(support::utf8::cutLength(item, capacity - 1));
  *text = std::move(item);
  return true;
}

void confirm(HWND dialog, DialogSession& session) {
  // OK stays disabled until a selection change in this dialog, so an OK command while it is
  // disabled (a stray IDOK) confirms nothing.
  SelectionChoice& choice = session.choice;
  const bool chosenHere = IsWindowEnabled(GetDlgItem(dialog, selectionOkId)) != FALSE;
  const bool confirmed = chosenHere && choice.highlighted != -1 &&
                         readListItem(dialog, choice.highlighted, session.nameCapacity, &choice.name);
  choice.ending = confirmed ? SelectionChoice::Ending::confirmed : SelectionChoice::Ending::cancelled;
}

INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Opened on the template without a session (by anyone but runSelectionDialog): an empty list
    // and buttons that only close it.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    if (lParam == 0) return 0;
    EnableWindow(GetDlgItem(dialog, selectionOkId), FALSE);
    fillList(dialog, reinterpret_cast<DialogSession*>(lParam)->names);
    // No focus of our own; with this answer the dialog manager sets none either.
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  DialogSession* session = sessionOfWindow(dialog);

  // The whole wParam is compared: OK and Cancel come with notification code 0 (a click, Enter,
  // or the Escape key that the dialog manager turns into IDCANCEL).
  if (wParam == static_cast<WPARAM>(selectionOkId)) {
    if (session != nullptr) confirm(dialog, *session);
    EndDialog(dialog, IDOK);
    return 1;
  }
  if (wParam == static_cast<WPARAM>(selectionCancelId)) {
    if (session != nullptr) session->choice.ending = SelectionChoice::Ending::cancelled;
    EndDialog(dialog, 0);
    return 1;
  }
  // Only the list sends this code in this dialog, so the control id is not examined.
  if (HIWORD(wParam) == CBN_SELCHANGE) {
    EnableWindow(GetDlgItem(dialog, selectionOkId), TRUE);
    const LRESULT current = SendDlgItemMessageW(dialog, selectionListId, CB_GETCURSEL, 0, 0);
    if (session != nullptr) {
      session->choice.highlighted = static_cast<int>(current);
      session->choice.highlightMoved = true;
    }
    return 0;
  }
  return 0;
}

// It never lets a C++ exception out into the platform's dialog manager.
INT_PTR CALLBACK selectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    return handleMessage(dialog, message, wParam, lParam);
  } catch (...) {
    // Running out of memory while the list fills: the list keeps the names added so far.
    return 0;
  }
}

}  // namespace

SelectionChoice runSelectionDialog(HINSTANCE module, HWND parent, const std::vector<std::string>& names,
                                   size_t nameCapacity) {
  SelectionChoice choice;
  DialogSession session{names, nameCapacity, choice};
  choice.result = DialogBoxParamW(module, MAKEINTRESOURCEW(selectionDialogTemplateId), parent, selectionDialogProc,
                                  reinterpret_cast<LPARAM>(&session));
  return choice;
}

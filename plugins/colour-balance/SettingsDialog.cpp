// The Colour Balance dialog: loads its template from this module's resources, fills the three
// fields from the settings, and reads them back when the user confirms.
#include "SettingsDialog.h"

#include <windows.h>

#include <algorithm>

namespace colourbalance {
namespace {

HINSTANCE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&thisModule), &module);
  return module;
}

constexpr int fieldIds[3] = {COLOUR_BALANCE_RED, COLOUR_BALANCE_GREEN, COLOUR_BALANCE_BLUE};

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      const auto* settings = reinterpret_cast<const Settings*>(lParam);
      for (int plane = 0; plane < 3; ++plane)
        SetDlgItemInt(dialog, fieldIds[plane], static_cast<UINT>(settings->shift[plane]), TRUE);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* settings = reinterpret_cast<Settings*>(GetWindowLongPtrA(dialog, DWLP_USER));
        for (int plane = 0; plane < 3; ++plane) {
          BOOL isNumber = FALSE;
          const int value = static_cast<int>(GetDlgItemInt(dialog, fieldIds[plane], &isNumber, TRUE));
          // A field that is not a number keeps its previous shift.
          if (isNumber) settings->shift[plane] = std::clamp(value, -largestShift, largestShift);
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

DialogOutcome editSettings(void* owner, Settings& settings) {
  // Edit a copy, so that a cancelled dialog leaves the settings as they were.
  Settings edited = settings;
  const INT_PTR answer = DialogBoxParamA(thisModule(), MAKEINTRESOURCEA(COLOUR_BALANCE_DIALOG),
                                         static_cast<HWND>(owner), dialogProc, reinterpret_cast<LPARAM>(&edited));
  if (answer == IDOK) {
    settings = edited;
    return DialogOutcome::confirmed;
  }
  return answer == IDCANCEL ? DialogOutcome::cancelled : DialogOutcome::unavailable;
}

}  // namespace colourbalance

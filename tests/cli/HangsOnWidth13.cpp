// A filter that spins for good, calling nothing back, in start on images 13 pixels wide, and
// leaves every other image as it is: one hang in the middle of a batch. Before it spins it sets
// the event "filterhost-spinning-<its process id>", so that a test can tell where it spins. On
// images 14 wide it shows a dialog of its own for three seconds instead, calling nothing back
// either: the time a user would take to answer it.
#include <windows.h>

#include "interface/FilterRecord.h"

namespace {

INT_PTR CALLBACK closesItself(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetTimer(dialog, 1, 3000, nullptr);
    return TRUE;
  }
  if (message == WM_TIMER) EndDialog(dialog, IDOK);
  return FALSE;
}

// A dialog with no controls: the template, then no menu, the default class and no title.
struct EmptyDialog {
  DLGTEMPLATE header;
  WORD menu, windowClass, title;
};

}  // namespace

extern "C" __declspec(dllexport) void PluginMain(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) {
  *result = 0;
  if (selector == filterSelectorStart && record->imageSize.h == 14) {
    EmptyDialog dialog{};
    dialog.header.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME;
    dialog.header.cx = 120;
    dialog.header.cy = 40;
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialog.header, nullptr, closesItself, 0);
    return;
  }
  if (selector != filterSelectorStart || record->imageSize.h != 13) return;
  char name[64];
  wsprintfA(name, "filterhost-spinning-%lu", GetCurrentProcessId());
  if (HANDLE spinning = CreateEventA(nullptr, TRUE, FALSE, name)) SetEvent(spinning);
  volatile unsigned spin = 0;
  for (;;) spin = spin + 1;
}

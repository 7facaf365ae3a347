// Placeholder until the dialog lands: no choice is recorded.
#include "ui/SelectionDialog.h"

#include "host/FilterHostInternal.h"

void runSelectionDialog(FilterHostInternal* host, HWND parent) {
  DialogBoxParamA(host->moduleHandle, MAKEINTRESOURCEA(selectionDialogTemplateId), parent,
                  selectionDialogProc, reinterpret_cast<LPARAM>(host));
}

INT_PTR CALLBACK selectionDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

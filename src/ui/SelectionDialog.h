// The "Select Filter" dialog: lists the catalog's names and records the user's choice in the
// host object's hasSelection, selectedIndex and filterName.
#ifndef FILTERHOST_UI_SELECTIONDIALOG_H
#define FILTERHOST_UI_SELECTIONDIALOG_H

#include <windows.h>

class FilterHostInternal;

constexpr int selectionDialogTemplateId = 101;

// Runs the dialog modally, owned by parent, from the host's moduleHandle; its result is not used.
void runSelectionDialog(FilterHostInternal* host, HWND parent);

INT_PTR CALLBACK selectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif

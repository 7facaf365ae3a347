// The "Select Filter" dialog: lists the catalog's names and records the user's choice in the
// host object's state.
#ifndef FILTERHOST_UI_SELECTIONDIALOG_H
#define FILTERHOST_UI_SELECTIONDIALOG_H

#include <windows.h>

class FilterHostInternal;

// The template in the library's resources (language 1033) and the ids of its controls.
constexpr int selectionDialogTemplateId = 101;
constexpr int selectionListId = 1000;  // the drop-down list of filter names
constexpr int selectionOkId = IDOK;
constexpr int selectionCancelId = IDCANCEL;

// Runs the dialog modally on the calling thread, owned by parent (may be null), from the host's
// moduleHandle, with the host as init parameter. Returns the dialog's result (1 after OK, 0 after
// Cancel, -1 when the dialog could not be created); selectAndApply reads the host's state instead.
INT_PTR runSelectionDialog(FilterHostInternal* host, HWND parent);

// The dialog procedure. It never lets a C++ exception out into the platform's dialog manager.
INT_PTR CALLBACK selectionDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;

#endif

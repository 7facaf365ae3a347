// The "Select Filter" dialog: shows the names it is given and returns the user's choice. It
// knows nothing of the host; the host turns the choice into its own state.
#ifndef FILTERHOST_UI_SELECTIONDIALOG_H
#define FILTERHOST_UI_SELECTIONDIALOG_H

#include <windows.h>

#include <string>
#include <vector>

#include "ui/DialogIds.h"

constexpr int selectionDialogTemplateId = FILTERHOST_SELECTION_DIALOG;
constexpr int selectionListId = FILTERHOST_SELECTION_LIST;
constexpr int selectionOkId = IDOK;
constexpr int selectionCancelId = IDCANCEL;

// What the user did with the dialog.
struct SelectionChoice {
  INT_PTR result = -1;  // the dialog's: 1 after OK, 0 after Cancel, -1 when it could not be created
  // The list position last highlighted in this dialog; -1 when the highlight never moved.
  int highlighted = -1;
  bool highlightMoved = false;
  // How the dialog was left: confirmed is OK on a highlighted entry (name is then its text, cut
  // never inside a character to nameCapacity - 1 bytes); cancelled is Cancel, Escape, or an OK
  // that came before any highlight; none when neither button ended it.
  enum class Ending { none, confirmed, cancelled };
  Ending ending = Ending::none;
  std::string name;
};

// Runs the dialog modally on the calling thread, from module's resources, owned by parent (may
// be null), listing names (UTF-8) in order: list position i is names[i].
SelectionChoice runSelectionDialog(HINSTANCE module, HWND parent, const std::vector<std::string>& names,
                                   size_t nameCapacity);

#endif

// The ids of the library's own dialog resources, shared by filterhost.rc and the code that runs
// the dialogs; plain macros, so that the resource compiler reads them too.
#ifndef FILTERHOST_UI_DIALOGIDS_H
#define FILTERHOST_UI_DIALOGIDS_H

#define FILTERHOST_SELECTION_DIALOG 101  // the "Select Filter" template (language 1033)
#define FILTERHOST_SELECTION_LIST 1000   // its drop-down list of filter names

#endif

// The window that owns the plug-ins' dialogs and About boxes, and whether any window can show.
#ifndef APPLY_FILTER_OWNERWINDOW_H
#define APPLY_FILTER_OWNERWINDOW_H

#include <windows.h>

// The console's window; where the console has none (under Wine in a Unix terminal, or with
// output to pipes), an invisible top-level window of the tool's own, made on first use and kept
// until the process ends. Null only when no window can be made.
HWND ownerWindow();

// False under Wine without an X or Wayland display, where a dialog cannot show; always true on
// Windows.
bool displayAvailable();

#endif

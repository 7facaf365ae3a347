// The window that owns a plug-in's windows: the application's when it gave one, otherwise
// whichever window is in the foreground, as plug-ins have always been given.
#ifndef FILTERHOST_RUN_DIALOGOWNER_H
#define FILTERHOST_RUN_DIALOGOWNER_H

#include <windows.h>

inline HWND dialogOwner(HWND given) { return given != nullptr ? given : GetForegroundWindow(); }

#endif

// Windows a crashed plug-in leaves behind: its dialog stays open when the crash unwinds out of
// the dialog's message loop, and the window that owns the dialog stays disabled.
#ifndef FILTERHOST_UI_PLUGINWINDOWS_H
#define FILTERHOST_UI_PLUGINWINDOWS_H

#include <windows.h>

// Destroys the calling thread's top-level windows that were made with module's instance handle
// (as a plug-in's dialogs from its own resources are), and enables again each owner that such a
// window left disabled.
void closeWindowsOfModule(HMODULE module) noexcept;

#endif

// Sends a filter's about selector, so that the plug-in shows its About box owned by the
// application's window, and learns from what the plug-in did whether it has one.
#ifndef FILTERHOST_ENGINE_ABOUTBOX_H
#define FILTERHOST_ENGINE_ABOUTBOX_H

#include <windows.h>

#include <string>

#include "run/portable/RunOutcome.h"

struct AboutResult {
  // completed, noEntryPoint (the module cannot be loaded or lacks its entry point), or faulted
  // (the module is then left loaded).
  RunOutcome outcome;
  bool shown = false;  // completed: the plug-in opened a window during the call, now closed again
};

// Loads the module for the call, sends selector 0 with an about record whose platformData names
// owner (the foreground window when owner is null), and tells whether an About box appeared.
// The call is modal: it returns when the box is closed.
AboutResult callAbout(const std::string& modulePath, const std::string& entryPoint, HWND owner);

#endif

// Sends a filter's about selector, so that the plug-in shows its About box owned by the
// application's window, and learns from what the plug-in did whether it has one.
#ifndef FILTERHOST_ENGINE_ABOUTBOX_H
#define FILTERHOST_ENGINE_ABOUTBOX_H

#include <windows.h>

#include <string>

#include "run/RunOutcome.h"

class Catalog;

struct AboutResult {
  // completed, noEntryPoint (the module cannot be loaded or lacks its entry point), or faulted
  // (the module is then left loaded); noInstance for no catalog entry at that index.
  RunOutcome outcome;
  bool shown = false;  // completed: the plug-in opened a window during the call, now closed again
};

// Loads the module of catalog entry index for the call, sends selector 0 with an about record
// whose platformData names owner (the foreground window when owner is null) and records in the
// catalog whether an About box appeared. The call is modal: it returns when the box is closed.
AboutResult showAboutBox(Catalog& catalog, int index, HWND owner);

// The same call for a module and entry point, with no catalog: in the worker that runs the filter.
AboutResult callAbout(const std::string& modulePath, const std::string& entryPoint, HWND owner);

#endif

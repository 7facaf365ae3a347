// The watchdog of a run in the application's process: a thread that watches the run's signs of
// life (RunMonitor) and, once the plug-in has called nothing back for the timeout, tells the
// application once that the run hangs. Time while the plug-in's own window (its dialog) is
// shown on the run's thread does not count. A plug-in's code cannot be stopped from outside in
// this process: the application decides what follows (the tool reports it and exits).
#ifndef FILTERHOST_RUN_RUNWATCHDOG_H
#define FILTERHOST_RUN_RUNWATCHDOG_H

#include <windows.h>

#include <string>

#include "run/portable/RunMonitor.h"
#include "support/Win32Handles.h"

// The application's hang handler, as a host object holds it: the filter's name and the silence.
struct HangHandler {
  void (*hung)(void* user, const char* filterName, unsigned silentMs) = nullptr;
  void* user = nullptr;
};

class RunWatchdog {
 public:
  // Watches monitor while the object lives; nothing when timeoutMs is 0 or no handler is set.
  // runThread is the thread that calls the plug-in (its dialogs open there).
  RunWatchdog(RunMonitor& monitor, unsigned timeoutMs, const HangHandler& handler, DWORD runThread);
  ~RunWatchdog();
  RunWatchdog(const RunWatchdog&) = delete;
  RunWatchdog& operator=(const RunWatchdog&) = delete;

 private:
  static DWORD WINAPI watch(void* self);

  RunMonitor& monitor_;
  unsigned timeoutMs_;
  HangHandler handler_;
  DWORD runThread_;
  support::win32::KernelHandle ended_;     // set when the run is over
  support::win32::KernelHandle watching_;  // set by the watch once it runs
  support::win32::KernelHandle thread_;
};

#endif

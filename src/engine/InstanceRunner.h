// How a loaded instance's plug-in is called: in the library's process or in a worker process.
// Every call the host makes to a plug-in goes through one of these, and each comes back as a
// RunOutcome, whichever process the plug-in ran in.
#ifndef FILTERHOST_ENGINE_INSTANCERUNNER_H
#define FILTERHOST_ENGINE_INSTANCERUNNER_H

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/AboutBox.h"
#include "run/portable/ImageLayout.h"
#include "run/RunContext.h"
#include "run/portable/RunOutcome.h"
#include "run/RunWatchdog.h"
#include "suites/ParameterBlock.h"

struct FilterInstance;
class RunMonitor;

// What the host object making a call gives it besides the instance.
struct RunnerCall {
  HWND owner = nullptr;           // owns the plug-in's windows; null: the foreground window
  RunColours colours;             // run: the application's colours
  RunMonitor* monitor = nullptr;  // run: the application's progress and cancel (null: unheard)
  const void* host = nullptr;     // run: the host object that keeps the output copy after it
  // Run in this process: the watchdog's limit of silence (0: none) and whom it tells.
  unsigned silenceLimitMs = 0;
  HangHandler hangHandler;
  // In a worker: how long one call may take before the worker is ended (0: no limit).
  DWORD workerLimitMs = 0;
};

// A saved state's settings, for a restore to attach.
struct SavedSettings {
  const unsigned char* bytes = nullptr;
  int length = 0;
  const std::vector<std::byte>* descriptor = nullptr;  // null: the state has none
  suites::parameterblock::Kind kind = suites::parameterblock::Kind::hostHandle;
};

class InstanceRunner {
 public:
  virtual ~InstanceRunner() = default;

  // Applies the instance to the caller's image in any layout and depth; only a completed run
  // changes its pixels. A fault quarantines the instance. The dialog is shown when the instance's
  // playInfo asks for it, for this run only.
  virtual RunOutcome run(FilterInstance& instance, const run::pixels::ImageView& image, const RunnerCall& call) = 0;
  // Attaches saved settings for the next run to replay; no plug-in code runs. completed, or the
  // reason nothing was attached.
  virtual RunOutcome restore(FilterInstance& instance, const SavedSettings& settings, const RunnerCall& call) = 0;
  // Shows a module's About box, owned by call.owner; the instance is not needed.
  virtual AboutResult about(const std::string& modulePath, const std::string& entryPoint, const RunnerCall& call) = 0;
  // The settings a save writes for the instance: its block's bytes and kind (none: no bytes).
  virtual suites::parameterblock::Settings settingsToSave(const FilterInstance& instance) const = 0;
  // Whether the plug-in runs in another process.
  virtual bool inWorker() const = 0;
};

#endif

// The record's abort test and progress procedure: they pass the plug-in's questions and figures
// to the monitor of the run in progress, which holds the application's callbacks.
#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "run/portable/RunMonitor.h"
#include "suites/Suites.h"

namespace suites {
namespace {
// Outside a run (a restore, or a plug-in calling from a thread of its own after the run) there
// is nobody to ask and nothing to report to.
RunMonitor* monitorOfRun() {
  RunContext* run = currentRun();
  return run != nullptr ? run->monitor : nullptr;
}
}  // namespace

// True once the application has asked this run to stop (its abort callback, or its cancel flag).
Boolean testAbort() noexcept {
  RunMonitor* monitor = monitorOfRun();
  return monitor != nullptr && monitor->pluginTestsAbort() ? 1 : 0;
}

// done of total in the plug-in's own units; the monitor clamps and spaces the reports.
void progress(int32_t done, int32_t total) noexcept {
  RunMonitor* monitor = monitorOfRun();
  if (monitor != nullptr) monitor->pluginProgress(done, total, RunMonitor::Clock::now());
}

}  // namespace suites

// The worker side of the runner seam: the calls go to the instance's RemoteInstance, and what the
// worker reports last is shown on the library's instance, so that saving a state and the
// selection path's hand-over read it as they read an instance of this process.
#include "isolation/WorkerRunner.h"

#include <cstdio>

#include "engine/InstanceTable.h"
#include "isolation/RemoteInstance.h"
#include "run/DialogOwner.h"
#include "run/portable/RunMonitor.h"

namespace {

// Passes the worker's progress figures on to the run's monitor, and the monitor's stop on to the
// worker: its cancel flag at any time, the application's abort callback when the plug-in has
// tested for a stop since the last look (as in process, a plug-in that never tests is not
// stopped by the callback, only by the flag at its next tile).
struct WatchedRun {
  RunMonitor* monitor;
  uint32_t reportsSeen = 0;
  uint32_t abortTestsSeen = 0;

  static void poll(void* context, WorkerControl& control, bool running) {
    auto* run = static_cast<WatchedRun*>(context);
    const uint32_t reports = control.progressReports.load(std::memory_order_acquire);
    if (reports != run->reportsSeen) {
      run->reportsSeen = reports;
      run->monitor->pluginProgress(control.progressDone.load(std::memory_order_relaxed),
                                   control.progressTotal.load(std::memory_order_relaxed), RunMonitor::Clock::now());
    }
    if (!running || control.cancel.load(std::memory_order_acquire)) return;
    const uint32_t abortTests = control.abortTests.load(std::memory_order_acquire);
    const bool tested = abortTests != run->abortTestsSeen;
    run->abortTestsSeen = abortTests;
    if (tested ? run->monitor->pluginTestsAbort() : run->monitor->stopRequested()) {
      control.cancel.store(true, std::memory_order_release);
    }
  }
};

bool answered(const RunOutcome& outcome) {
  return outcome.kind != RunKind::workerFailed && outcome.kind != RunKind::workerUnavailable;
}

void takeScriptingParameters(FilterInstance& instance) {
  const RemoteInstance& remote = *instance.remote;
  instance.hasDescriptor = remote.hasDescriptor();
  instance.descriptor = remote.descriptor();
}

}  // namespace

RunOutcome WorkerRunner::run(FilterInstance& instance, const run::pixels::ImageView& image, const RunnerCall& call) {
  // The application hears of the run's start and end whatever becomes of it.
  if (call.monitor != nullptr) call.monitor->started(RunMonitor::Clock::now());
  RunOutcome outcome = carry(instance, image, call);
  if (call.monitor != nullptr) call.monitor->ended(outcome.completed());
  return outcome;
}

RunOutcome WorkerRunner::carry(FilterInstance& instance, const run::pixels::ImageView& image, const RunnerCall& call) {
  if (instance.quarantined) return RunOutcome::of(RunKind::quarantined);
  const int64_t bytes = RemoteInstance::sectionBytes(image);
  if (bytes > RemoteInstance::largestSection) {
    RunOutcome refused = RunOutcome::of(RunKind::refusedImage);
    char why[160];
    std::snprintf(why, sizeof why,
                  "runs in a worker process, which takes at most %lld bytes of pixels and mask (this image has %lld)",
                  static_cast<long long>(RemoteInstance::largestSection), static_cast<long long>(bytes));
    refused.detail = why;
    return refused;
  }
  // The plug-in's progress comes from the worker while the run goes on, and the application's
  // cancel goes to it, as in process.
  WatchedRun watched{call.monitor};
  const RemoteRunWatch watch{WatchedRun::poll, &watched};
  // The dialog is asked for by this run only, as in process.
  const int16_t playInfo = instance.playInfo;
  instance.playInfo = plugInDialogDontDisplay;
  const RunOutcome outcome =
      instance.remote->run(image, playInfo, instance.hasDescriptor ? &instance.descriptor : nullptr, call.colours,
                           dialogOwner(call.owner), call.workerLimitMs, call.monitor != nullptr ? &watch : nullptr);
  if (answered(outcome)) takeScriptingParameters(instance);
  if (outcome.kind == RunKind::faulted || outcome.kind == RunKind::quarantined) instance.quarantined = true;
  return outcome;
}

RunOutcome WorkerRunner::restore(FilterInstance& instance, const SavedSettings& settings, const RunnerCall& call) {
  const RunOutcome outcome = instance.remote->restore(settings.bytes, settings.length, settings.descriptor,
                                                      settings.kind, dialogOwner(call.owner), call.workerLimitMs);
  if (answered(outcome)) takeScriptingParameters(instance);
  if (outcome.kind == RunKind::faulted) instance.quarantined = true;
  return outcome;
}

AboutResult WorkerRunner::about(const std::string& modulePath, const std::string& entryPoint, const RunnerCall& call) {
  return showAboutInWorker(*worker_, modulePath, entryPoint, dialogOwner(call.owner));
}

suites::parameterblock::Settings WorkerRunner::settingsToSave(const FilterInstance& instance) const {
  const RemoteInstance& remote = *instance.remote;
  suites::parameterblock::Settings settings;
  if (remote.parameterState() > 0 && !remote.parameterBytes().empty()) {
    const auto* first = reinterpret_cast<const std::byte*>(remote.parameterBytes().data());
    settings.bytes.assign(first, first + remote.parameterBytes().size());
    settings.kind = remote.parameterKind();
  }
  return settings;
}

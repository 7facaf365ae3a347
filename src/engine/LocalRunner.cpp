// The in-process side of the runner seam: the selector driver, the restore that calls no
// plug-in code, and the about selector.
#include "engine/LocalRunner.h"

#include "engine/InstanceTable.h"
#include "engine/SelectorDriver.h"
#include "run/portable/RunMonitor.h"

RunOutcome LocalRunner::run(FilterInstance& instance, const run::pixels::ImageView& image, const RunnerCall& call) {
  RunContext context;
  context.owner = call.host;
  context.colours = call.colours;
  context.monitor = call.monitor;
  context.ownerWindow = call.owner;
  if (call.monitor == nullptr) return runFilter(context, &instance, image);
  const RunWatchdog watchdog(*call.monitor, call.silenceLimitMs, call.hangHandler, GetCurrentThreadId());
  return runFilter(context, &instance, image);
}

RunOutcome LocalRunner::restore(FilterInstance& instance, const SavedSettings& settings, const RunnerCall&) {
  return restoreParameters(&instance, settings.bytes, settings.length, settings.descriptor, settings.kind);
}

AboutResult LocalRunner::about(const std::string& modulePath, const std::string& entryPoint, const RunnerCall& call) {
  return callAbout(modulePath, entryPoint, call.owner);
}

// Bytes a restore withheld from the plug-in are what it has until its next run; otherwise the
// record's block is read through the host's own suite or as global memory, and anything else is
// saved as no bytes.
suites::parameterblock::Settings LocalRunner::settingsToSave(const FilterInstance& instance) const {
  if (instance.record.parameters == nullptr && !instance.withheldBlock.empty())
    return {instance.withheldKind, instance.withheldBlock};
  return suites::parameterblock::readSettings(instance.record.parameters);
}

std::shared_ptr<InstanceRunner> localRunner() {
  static const auto runner = std::make_shared<LocalRunner>();
  return runner;
}

// The two selector sequences: a run (parameters when there is no block, prepare, start, the
// continue loop with its tiles, finish) and a restore of saved parameters (parameters only).
#include "engine/SelectorDriver.h"

#include <windows.h>

#include <cstring>

#include "engine/InstanceTable.h"
#include "engine/OutputCopy.h"
#include "engine/ParameterBlock.h"
#include "engine/PluginStack.h"
#include "engine/RunMonitor.h"
#include "engine/TileExchange.h"
#include "engine/TileGeometry.h"
#include "suites/Suites.h"
#include "ui/PluginWindows.h"

namespace {

// The block the record's platformData points to during a sequence.
struct PlatformData {
  HWND hwnd;
};

// The application's window when it gave one, so that the plug-in's dialogs are owned by it;
// otherwise whichever window is in the foreground, as plug-ins have always been given.
HWND ownerWindow(const RunContext& context) {
  return context.ownerWindow != nullptr ? static_cast<HWND>(context.ownerWindow) : GetForegroundWindow();
}

// True once the application has asked the run to stop, through the plug-in's abort test or
// with its cancel flag; without a monitor nothing ever stops a run.
bool stopRequested(RunContext& context) {
  return context.monitor != nullptr && context.monitor->stopRequested();
}

// Ends the run on every path a C++ frame can leave by: copy handed back, no run current, and
// the application told that the run is over (a completed run has told it already).
class RunScope {
 public:
  explicit RunScope(RunContext& context) : context_(context) {
    currentRun = &context;
    if (context.monitor != nullptr) context.monitor->started(RunMonitor::Clock::now());
  }
  ~RunScope() {
    outputcopy::release(context_);
    if (context_.monitor != nullptr) context_.monitor->ended(false);
    currentRun = nullptr;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  RunContext& context_;
};

// The selector calls of one run. The result word is one for the whole sequence, never reset
// between calls, as plug-ins expect.
class RunCalls {
 public:
  RunCalls(FilterInstance& instance, RunResult& result) : instance_(instance), result_(result) {}
  // False when the plug-in reported an error or faulted. result_ keeps the first error, and any
  // fault.
  bool send(int16_t selector) {
    const PluginFault fault = callPluginGuarded(instance_.entry, selector, &instance_.record,
                                                &instance_.dataWord, &word_);
    if (fault.raised()) {
      instance_.quarantined = true;
      closeWindowsOfModule(instance_.module);
      result_.status = RunStatus::faulted;
      result_.selector = selector;
      result_.fault = fault;
      return false;
    }
    if (word_ != noErr) {
      if (result_.status != RunStatus::completed) return false;
      result_.status = RunStatus::pluginError;
      result_.selector = selector;
      result_.pluginError = word_;
      return false;
    }
    return true;
  }
  bool faulted() const { return result_.status == RunStatus::faulted; }

 private:
  FilterInstance& instance_;
  RunResult& result_;
  int16_t word_ = noErr;
};

}  // namespace

bool acceptableImage(int rows, int columns, int byteCount, const unsigned char* pixels) {
  if (pixels == nullptr) return false;
  if (rows < 1 || rows > tiles::largestSide || columns < 1 || columns > tiles::largestSide) {
    return false;
  }
  return int64_t{rows} * columns * 3 == int64_t{byteCount};
}

namespace {

struct RunRequest {
  RunContext& context;
  FilterInstance& instance;
  int rows, columns, byteCount;
  unsigned char* pixels;
  RunResult result;
};

// The sequence itself, on the plug-in stack.
void runSequence(void* argument) {
  RunRequest& run = *static_cast<RunRequest*>(argument);
  RunContext& context = run.context;
  RunResult& result = run.result;
  RunScope scope(context);
  // Input tiles come straight from the application's pixels, which stay as they are until the
  // run has succeeded; only the output needs a block of its own.
  if (!outputcopy::take(context, run.rows, run.byteCount, run.pixels)) {
    result.status = RunStatus::outOfMemory;
    return;
  }
  setUpRecord(context, run.rows, run.columns);
  FilterRecord& record = run.instance.record;
  run.instance.errorText[0] = '\0';
  PlatformData platform{ownerWindow(context)};
  record.platformData = &platform;

  // A cancel the application asked for ends the run before the next selector, or at the next
  // tile exchange, and the run fails as cancelled whatever the plug-in answered; once start has
  // succeeded, finish is still sent so that the plug-in releases what it holds.
  auto cancelled = [&context, &result](int16_t selector) {
    if (!stopRequested(context)) return false;
    if (result.status != RunStatus::faulted) {
      result.status = RunStatus::pluginError;
      result.selector = selector;
      result.pluginError = userCanceledErr;
    }
    return true;
  };
  RunCalls call(run.instance, result);
  if (record.parameters == nullptr && !call.send(filterSelectorParameters)) {
    cancelled(filterSelectorParameters);
    return;
  }
  if (cancelled(filterSelectorParameters) || !call.send(filterSelectorPrepare)) {
    cancelled(filterSelectorPrepare);
    return;
  }
  if (cancelled(filterSelectorPrepare) || !call.send(filterSelectorStart)) {
    cancelled(filterSelectorStart);
    return;
  }
  if (record.imageMode != plugInModeRGBColor) {
    // The plug-in changed the mode it was given; the host cannot read such output.
    result.status = RunStatus::pluginError;
    result.selector = filterSelectorStart;
    result.pluginError = paramErr;
    return;
  }
  if (context.needsLongCoordinates() && !context.usesLongCoordinates()) {
    // Its int16 requests cannot name this image: it is stopped before any tile moves, and
    // finish lets it release what start took.
    result.status = RunStatus::imageTooLarge;
    result.selector = filterSelectorStart;
    call.send(filterSelectorFinish);
    return;
  }
  bool continuing = !cancelled(filterSelectorStart);
  while (continuing) {
    if (advanceState() == userCanceledErr) break;
    continuing = call.send(filterSelectorContinue) && !tilesFinished() && !stopRequested(context);
  }
  if (call.faulted()) {
    releaseTileBuffers(context);
    return;
  }
  // Finish follows the loop also after a continue error, so that the plug-in releases what start
  // took; the run has failed all the same, and continue's error is the one kept.
  if (!stopRequested(context)) advanceState();  // stores the last output tile
  call.send(filterSelectorFinish);
  if (call.faulted()) releaseTileBuffers(context);
  if (result.status == RunStatus::completed && context.shortRequestRefused) {
    result.status = RunStatus::imageTooLarge;  // tiles went missing: the output is not whole
    result.selector = filterSelectorContinue;
  }
  cancelled(filterSelectorContinue);
  if (result.status != RunStatus::completed) return;
  outputcopy::deliver(context, run.pixels);
  if (context.monitor != nullptr) context.monitor->ended(true);
}

}  // namespace

RunResult runFilter(RunContext& context, int instanceId, int rows, int columns, int byteCount,
                    unsigned char* pixels) {
  RunResult refused;
  FilterInstance* instance = instances::instanceAt(instanceId);
  if (instance == nullptr) {
    refused.status = RunStatus::noInstance;
    return refused;
  }
  if (currentRun != nullptr) {  // one run at a time
    refused.status = RunStatus::busy;
    return refused;
  }
  if (!acceptableImage(rows, columns, byteCount, pixels)) {
    refused.status = RunStatus::refusedImage;
    return refused;
  }
  if (instance->quarantined) {
    refused.status = RunStatus::quarantined;
    return refused;
  }
  if (instance->entry == nullptr) {
    refused.status = RunStatus::noEntryPoint;
    return refused;
  }
  context.instanceId = instanceId;
  RunRequest run{context, *instance, rows, columns, byteCount, pixels, {}};
  pluginstack::run(runSequence, &run);
  return run.result;
}

RestoreOutcome restoreParameters(RunContext& context, int instanceId, const unsigned char* bytes,
                                 int length, PluginFault* fault) {
  FilterInstance* instance = instances::instanceAt(instanceId);
  if (instance == nullptr) return RestoreOutcome::failed;
  context.instanceId = instanceId;  // currentRun stays as it is: a restore is not a run
  if (bytes == nullptr || length < 0) length = 0;

  setUpRecord(context, 0, 0);
  FilterRecord& record = instance->record;
  record.parameters = nullptr;  // a block it held is the plug-in's; it is not disposed of
  PlatformData platform{ownerWindow(context)};
  record.platformData = &platform;
  if (instance->entry == nullptr || instance->quarantined) return RestoreOutcome::failed;

  int16_t result = noErr;
  const PluginFault caught = callPluginGuarded(instance->entry, filterSelectorParameters, &record,
                                               &instance->dataWord, &result);
  if (caught.raised()) {
    instance->quarantined = true;
    closeWindowsOfModule(instance->module);
    if (fault != nullptr) *fault = caught;
    return RestoreOutcome::faulted;
  }
  if (result != noErr) return RestoreOutcome::refused;
  // No finish: finish without prepare and start is outside the protocol, and plug-ins crash on it.

  if (record.parameters == nullptr) {
    // Many plug-ins make their block only in start; the host makes it for them, so that the next
    // run skips selector 1 and the plug-in finds its saved settings.
    if (length == 0) return RestoreOutcome::refused;  // nothing to restore; the next run asks again
    const HandleProcs& handles = suites::handleProcs;
    Handle block = handles.newProc ? handles.newProc(length) : nullptr;
    if (block == nullptr) return RestoreOutcome::failed;
    if (*block == nullptr) {
      if (handles.disposeProc) handles.disposeProc(block);
      return RestoreOutcome::failed;
    }
    std::memcpy(*block, bytes, static_cast<size_t>(length));
    record.parameters = block;
    return RestoreOutcome::restored;
  }

  // A block the host's suite did not make has no size the host can know: nothing is written
  // through it, and saved bytes that cannot go anywhere make the restore fail rather than
  // claim settings it did not restore.
  if (length == 0) return RestoreOutcome::restored;
  if (parameterblock::copyIn(record.parameters, bytes, length) == parameterblock::notHostBlock) {
    return RestoreOutcome::failed;
  }
  return RestoreOutcome::restored;
}

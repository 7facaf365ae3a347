// The two selector sequences: a run (parameters when there is no block, prepare, start, the
// continue loop with its tiles, finish) and a restore of saved parameters (parameters only).
#include "engine/SelectorDriver.h"

#include <windows.h>

#include <cstring>

#include "engine/InstanceTable.h"
#include "engine/ParameterBlock.h"
#include "engine/TileExchange.h"
#include "suites/Suites.h"

namespace {

constexpr int maximumSide = 32767;  // rows and columns reach the plug-in as int16

// The block the record's platformData points to during a sequence.
struct PlatformData {
  HWND hwnd;
};

bool acceptableImage(int rows, int columns, int byteCount, const unsigned char* pixels) {
  if (pixels == nullptr) return false;
  if (rows < 1 || rows > maximumSide || columns < 1 || columns > maximumSide) return false;
  return int64_t{rows} * columns * 3 == int64_t{byteCount};
}

void releaseCopies(RunContext& context) noexcept {
  if (context.inputCopy != nullptr) LocalFree(context.inputCopy);
  if (context.outputCopy != nullptr) LocalFree(context.outputCopy);
  context.inputCopy = nullptr;
  context.outputCopy = nullptr;
  context.byteCount = 0;
}

// Ends the run on every path a C++ frame can leave by: copies released, no run current.
class RunScope {
 public:
  explicit RunScope(RunContext& context) : context_(context) { currentRun = &context; }
  ~RunScope() { end(); }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  void end() noexcept {
    releaseCopies(context_);
    currentRun = nullptr;
  }
  // A plug-in's fault: this frame's destructor will not run during that unwind, so everything
  // the run and its context own is released here before the fault is raised again.
  [[noreturn]] void abandon(const PluginFault& fault) {
    end();
    releaseTileBuffers(context_);
    raiseAgain(fault);
  }

 private:
  RunContext& context_;
};

// One selector call of a run; false when the plug-in reported an error.
class RunCall {
 public:
  RunCall(RunScope& scope, FilterInstance& instance) : scope_(scope), instance_(instance) {}
  bool send(int16_t selector) {
    const PluginFault fault = callPluginGuarded(instance_.entry, selector, &instance_.record,
                                                &instance_.dataWord, &result_);
    if (fault.raised()) scope_.abandon(fault);
    return result_ == noErr;
  }

 private:
  RunScope& scope_;
  FilterInstance& instance_;
  int16_t result_ = noErr;  // one word for the whole sequence, never reset between calls
};

bool makeCopies(RunContext& context, int byteCount, const unsigned char* pixels) {
  const auto size = static_cast<SIZE_T>(byteCount);
  context.inputCopy = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, size));
  context.outputCopy = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, size));
  if (context.inputCopy == nullptr || context.outputCopy == nullptr) return false;
  context.byteCount = byteCount;
  std::memcpy(context.inputCopy, pixels, size);
  return true;
}

}  // namespace

bool runFilter(RunContext& context, int instanceId, int rows, int columns, int byteCount,
               unsigned char* pixels) {
  FilterInstance* instance = instances::instanceAt(instanceId);
  if (instance == nullptr || currentRun != nullptr) return false;  // one run at a time
  if (!acceptableImage(rows, columns, byteCount, pixels)) return false;

  context.instanceId = instanceId;
  RunScope scope(context);
  if (instance->entry == nullptr) return false;
  if (!makeCopies(context, byteCount, pixels)) return false;

  setUpRecord(context, rows, columns);
  FilterRecord& record = instance->record;
  PlatformData platform{GetForegroundWindow()};
  record.platformData = &platform;

  RunCall call(scope, *instance);
  if (record.parameters == nullptr && !call.send(filterSelectorParameters)) return false;
  if (!call.send(filterSelectorPrepare)) return false;
  if (!call.send(filterSelectorStart) || record.imageMode != plugInModeRGBColor) return false;
  // A continue error ends the loop but not the run: the tiles stored so far are the output.
  bool continuing = true;
  while (continuing) {
    advanceState();
    continuing = call.send(filterSelectorContinue) && !tilesFinished();
  }
  advanceState();  // stores the last output tile
  call.send(filterSelectorFinish);  // its result is not looked at

  std::memcpy(pixels, context.outputCopy, static_cast<size_t>(byteCount));
  return true;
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
  PlatformData platform{GetForegroundWindow()};
  record.platformData = &platform;
  if (instance->entry == nullptr) return RestoreOutcome::failed;

  int16_t result = noErr;
  const PluginFault caught = callPluginGuarded(instance->entry, filterSelectorParameters, &record,
                                               &instance->dataWord, &result);
  if (caught.raised()) {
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

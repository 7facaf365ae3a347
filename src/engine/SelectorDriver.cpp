// The run's selector sequence (parameters when the instance has no settings yet, prepare, start,
// the continue loop with its tiles, finish), and the restore of saved settings, which calls no
// plug-in code: the next run replays them.
#include "engine/SelectorDriver.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/DescriptorExchange.h"
#include "engine/DocumentSetup.h"
#include "engine/InstanceTable.h"
#include "run/OutputCopy.h"
#include "run/CurrentRun.h"
#include "run/DialogOwner.h"
#include "run/FaultDetails.h"
#include "run/portable/PixelConversion.h"
#include "run/PluginStack.h"
#include "run/portable/RunMonitor.h"
#include "suites/ParameterBlock.h"
#include "engine/TileExchange.h"
#include "run/portable/TileGeometry.h"
#include "suites/Suites.h"
#include "ui/PluginWindows.h"

namespace {

// The application's window when it gave one, so that the plug-in's dialogs are owned by it;
// otherwise whichever window is in the foreground, as plug-ins have always been given.
HWND ownerWindow(const RunContext& context) { return dialogOwner(static_cast<HWND>(context.ownerWindow)); }

// True once the application has asked the run to stop, through the plug-in's abort test or
// with its cancel flag; without a monitor nothing ever stops a run.
bool stopRequested(RunContext& context) { return context.monitor != nullptr && context.monitor->stopRequested(); }

// Ends the run on every path a C++ frame can leave by: copy handed back, the descriptor handed
// in released, no run current, and the application told that the run is over (a completed run
// has told it already).
class RunScope {
 public:
  RunScope(RunContext& context, FilterInstance& instance) : context_(context), instance_(instance), current_(context) {
    context.record = &instance.record;
    context.errorText = instance.errorText;
    if (context.monitor != nullptr) context.monitor->started(RunMonitor::Clock::now());
  }
  ~RunScope() {
    endDocument(context_);
    instance_.record.documentInfo = nullptr;
    run::outputcopy::release(context_);
    engine::descriptors::endRun(instance_);
    if (context_.monitor != nullptr) context_.monitor->ended(false);
    context_.record = nullptr;
    context_.errorText = nullptr;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  RunContext& context_;
  FilterInstance& instance_;
  CurrentRunScope current_;
};

// The selector calls of one run. The result word is one for the whole sequence, never reset
// between calls, as plug-ins expect.
class RunCalls {
 public:
  RunCalls(FilterInstance& instance, RunOutcome& result) : instance_(instance), result_(result) {}
  // False when the plug-in reported an error or faulted. result_ keeps the first error, and any
  // fault.
  bool send(int16_t selector) {
    const PluginFault fault =
        callPluginGuarded(instance_.entry, selector, &instance_.record, &instance_.dataWord, &word_);
    engine::descriptors::collect(instance_);  // also after a fault: what it left is the host's to free
    if (fault.raised()) {
      instance_.quarantined = true;
      closeWindowsOfModule(instance_.module.get());
      result_ = faultedOutcome(selector, fault, instance_.module.get());
      return false;
    }
    if (word_ != noErr) {
      if (!result_.completed()) return false;
      result_.kind = RunKind::pluginError;
      result_.selector = selector;
      result_.pluginError = word_;
      return false;
    }
    return true;
  }
  bool faulted() const { return result_.kind == RunKind::faulted; }

 private:
  FilterInstance& instance_;
  RunOutcome& result_;
  int16_t word_ = noErr;
};

}  // namespace

bool acceptableImage(int rows, int columns, int byteCount, const unsigned char* pixels) {
  if (pixels == nullptr) return false;
  if (rows < 1 || rows > run::tiles::largestSide || columns < 1 || columns > run::tiles::largestSide) {
    return false;
  }
  return int64_t{rows} * columns * 3 == int64_t{byteCount};
}

namespace {

struct RunRequest {
  RunContext& context;
  FilterInstance& instance;
  run::pixels::ImageView image;
  run::pixels::PluginForm form;
  RunOutcome result;
};

// The plug-in's own message for an error: a length-prefixed text in the record's error string,
// as one line.
std::string pluginMessage(const FilterInstance& instance) {
  const size_t length = static_cast<unsigned char>(instance.errorText[0]);
  std::string message(instance.errorText + 1, length);
  for (char& c : message) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return message;
}

// The sequence itself, on the plug-in stack.
void runSequence(void* argument) {
  RunRequest& run = *static_cast<RunRequest*>(argument);
  RunContext& context = run.context;
  RunOutcome& result = run.result;
  RunScope scope(context, run.instance);
  // Input tiles come straight from the application's pixels, and the pixels stay as they are
  // until the run has succeeded; the output goes into a copy of its own, in the plug-in's form,
  // that starts as the image (filled as output tiles reach it).
  context.image = run.image;
  context.form = run.form;
  context.inputInPlace = run::pixels::readableInPlace(run.image, run.form);
  const int64_t copyBytes = int64_t{run.image.width} * run.image.height * run.form.bytesPerPixel();
  if (!run::outputcopy::take(context, static_cast<int>(copyBytes))) {
    result.kind = RunKind::outOfMemory;
    return;
  }
  setUpRecord(context, run.instance, run.image.height, run.image.width);
  run::outputcopy::begin(context, run.instance.modes.copiesSource(run.instance.record.filterCase));
  engine::descriptors::beginRun(run.instance);
  run.instance.withheldBlock.clear();  // from now on the plug-in's own block is what a save writes
  FilterRecord& record = run.instance.record;
  run.instance.errorText[0] = '\0';
  PlatformData platform{reinterpret_cast<intptr_t>(ownerWindow(context))};
  record.platformData = &platform;

  // A cancel the application asked for ends the run before the next selector, or at the next
  // tile exchange, and the run fails as cancelled whatever the plug-in answered; once start has
  // succeeded, finish is still sent so that the plug-in releases what it holds.
  auto cancelled = [&context, &result](int16_t selector) {
    if (!stopRequested(context)) return false;
    if (result.kind != RunKind::faulted) {
      result.kind = RunKind::pluginError;
      result.selector = selector;
      result.pluginError = userCanceledErr;
    }
    return true;
  };
  RunCalls call(run.instance, result);
  // Parameters means "ask the user" to plug-ins: sent on the selection path, and otherwise only
  // while the instance has no settings at all (no block, no descriptor, nothing restored).
  const FilterInstance& instance = run.instance;
  const bool ask = instance.playInfo == plugInDialogDisplay ||
                   (record.parameters == nullptr && !instance.settingsRestored && !instance.hasDescriptor);
  if (ask && !call.send(filterSelectorParameters)) {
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
  if (record.imageMode != context.form.imageMode) {
    // The plug-in changed the mode it was given; the host cannot read such output.
    result.kind = RunKind::pluginError;
    result.selector = filterSelectorStart;
    result.pluginError = paramErr;
    return;
  }
  if (context.needsLongCoordinates() && !context.usesLongCoordinates()) {
    // Its int16 requests cannot name this image: it is stopped before any tile moves, and
    // finish lets it release what start took.
    result.kind = RunKind::imageTooLarge;
    result.selector = filterSelectorStart;
    call.send(filterSelectorFinish);
    return;
  }
  bool continuing = !cancelled(filterSelectorStart);
  // A stop asked for during a continue call is seen by the next tile exchange, before anything is
  // served: one look at the monitor a tile (each look reads the clock, a system call under Wine).
  while (continuing) {
    if (advanceState() == userCanceledErr) break;
    continuing = call.send(filterSelectorContinue) && !tilesFinished();
  }
  if (call.faulted()) {
    releaseTileBuffers(context);
    return;
  }
  // Finish follows the loop also after a continue error, so that the plug-in releases what start
  // took; the run has failed all the same, and continue's error is the one kept.
  if (!stopRequested(context)) storePendingOutput();
  call.send(filterSelectorFinish);
  if (call.faulted()) releaseTileBuffers(context);
  if (result.completed() && context.shortRequestRefused) {
    result.kind = RunKind::imageTooLarge;  // tiles went missing: the output is not whole
    result.selector = filterSelectorContinue;
  }
  cancelled(filterSelectorContinue);
  if (!result.completed()) return;
  // The result in the application's layout, in one pass: pixels no output tile reached are the
  // image's own; a selection blends it unless the plug-in cleared autoMask, saying that it
  // applied the selection itself.
  const bool useMask = run.image.mask != nullptr && record.autoMask != 0;
  if (context.outputRoom != nullptr && context.outputCopy == context.outputRoom && !useMask &&
      run::pixels::storedAsItIs(run.image, run.form)) {
    // The copy in the caller's room is the result byte for byte once what no tile reached is
    // filled in too: the caller takes it from there.
    context.awaitRows(run.image.height);
    run::outputcopy::complete(context);
    context.resultInOutputCopy = true;
  } else {
    // In a worker the result goes where the rows come in: none of them may still be on its way.
    context.awaitRows(run.image.height);
    run::outputcopy::writeResult(context, useMask);
  }
  if (context.monitor != nullptr) context.monitor->ended(true);
}

}  // namespace

RunOutcome runFilter(RunContext& context, FilterInstance* instance, const run::pixels::ImageView& image) {
  if (instance == nullptr) return RunOutcome::of(RunKind::noInstance);
  if (runInProgress()) return RunOutcome::of(RunKind::busy);  // one run at a time
  if (run::pixels::checkView(image, run::tiles::largestSide) != run::pixels::ViewProblem::none)
    return RunOutcome::of(RunKind::refusedImage);
  const std::optional<run::pixels::PluginForm> form = run::pixels::choosePluginForm(image, instance->modes);
  // The output copy's size is counted in an int.
  if (!form || int64_t{image.width} * image.height * form->bytesPerPixel() > INT32_MAX)
    return RunOutcome::of(form ? RunKind::refusedImage : RunKind::modeNotTaken);
  if (instance->quarantined) return RunOutcome::of(RunKind::quarantined);
  if (instance->entry == nullptr) return RunOutcome::of(RunKind::noEntryPoint);
  RunRequest run{context, *instance, image, *form, {}};
  run::pluginstack::run(runSequence, &run);
  if (run.result.kind == RunKind::pluginError) run.result.detail = pluginMessage(*instance);
  return run.result;
}

bool attachSavedSettings(FilterInstance* instance, const unsigned char* bytes, int length, const std::byte* descriptor,
                         size_t descriptorLength, bool hasDescriptor, suites::parameterblock::Kind kind) {
  if (instance == nullptr || instance->entry == nullptr || instance->quarantined) return false;
  if (bytes == nullptr || length < 0) length = 0;
  // May throw, before any change.
  std::vector<std::byte> kept;
  if (hasDescriptor) kept.assign(descriptor, descriptor + descriptorLength);
  // Scripting parameters that hold values are the settings: the plug-in is replayed from them
  // with no block, as a scripting host's new session gives it. Such plug-ins need not read a
  // block they did not make in this process (Filter Foundry takes one as damaged expressions).
  // An empty descriptor says nothing, and the saved block is attached.
  uint32_t itemCount = 0;  // the descriptor's first field
  if (hasDescriptor && descriptorLength >= sizeof itemCount) std::memcpy(&itemCount, descriptor, sizeof itemCount);
  std::vector<std::byte> withheld;
  if (itemCount != 0 && length > 0) {
    const auto* raw = reinterpret_cast<const std::byte*>(bytes);
    withheld.assign(raw, raw + length);
    length = 0;
  }
  Handle block = nullptr;
  if (length > 0) {
    block = suites::parameterblock::makeSettings(
        kind, {reinterpret_cast<const std::byte*>(bytes), static_cast<size_t>(length)});
    if (block == nullptr) return false;
  }
  instance->record.parameters = block;
  instance->withheldBlock = std::move(withheld);
  instance->withheldKind = kind;
  instance->settingsRestored = true;
  instance->hasDescriptor = hasDescriptor;
  instance->descriptor = std::move(kept);
  return true;
}

RunOutcome restoreParameters(FilterInstance* instance, const unsigned char* bytes, int length,
                             const std::vector<std::byte>* descriptor, suites::parameterblock::Kind kind) {
  try {
    const bool attached = descriptor != nullptr ? attachSavedSettings(instance, bytes, length, descriptor->data(),
                                                                      descriptor->size(), true, kind)
                                                : attachSavedSettings(instance, bytes, length, nullptr, 0, false, kind);
    return RunOutcome::of(attached ? RunKind::completed : RunKind::failed);
  } catch (const std::bad_alloc&) {
    return RunOutcome::of(RunKind::failed);
  }
}

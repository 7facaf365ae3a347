// The host object: cloning, and the run operations that combine the dialog, the instance table
// and the selector driver, with what each outcome does to the object's state and report.
#include "host/FilterHostInternal.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "catalog/MissingImport.h"
#include "run/HeldOutput.h"
#include "engine/InstanceRunner.h"
#include "engine/InstanceTable.h"
#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "engine/SelectorDriver.h"
#include "host/HeapFaultReport.h"
#include "run/portable/TileGeometry.h"
#include "ui/SelectionDialog.h"

FilterHostInternal::FilterHostInternal() : moduleHandle(libraryModuleHandle) {}

// Releases only the output copy kept after its last run: the instance it names stays loaded,
// the shared lists are untouched.
FilterHostInternal::~FilterHostInternal() { run::heldoutput::releaseOwnedBy(this); }

FilterHost* FilterHostInternal::clone() {
  auto* copy = new (std::nothrow) FilterHostInternal();
  if (copy == nullptr) {
    report.outOfMemory();
    return nullptr;
  }
  copy->state = state;
  copy->moduleHandle = moduleHandle;
  copy->isolationSettings = isolationSettings;
  copy->callbacks = callbacks;  // the same application listens to both
  copy->colours = colours;
  copy->runTimeoutMs = runTimeoutMs;
  copy->hangHandler = hangHandler;
  report.succeeded();
  return copy;
}

namespace {

// The refusals every run makes before anything is loaded or shown, as report texts.
bool refuseImage(ErrorReport& report, const ImageBuffer* image) {
  if (image == nullptr) {
    report.fail(FilterHostResult::refusedArgument, "no image was given");
    return true;
  }
  if (!acceptableImage(image->rows, image->columns, image->byteCount, image->pixels)) {
    if (image->pixels == nullptr) {
      report.fail(FilterHostResult::refusedArgument, "the image has no pixels");
    } else {
      report.fail(FilterHostResult::refusedArgument,
                  "the image is refused: %d x %d pixels in %d bytes (sides 1..300000, 3 bytes a "
                  "pixel, at most 2147483647 bytes)",
                  image->columns, image->rows, image->byteCount);
    }
    return true;
  }
  if (runInProgress()) {
    report.fail(FilterHostResult::refusedArgument, "a filter is running already");
    return true;
  }
  return false;
}

// The engine's view of an ImageBuffer: tightly packed 8-bit RGB, top row first.
run::pixels::ImageView viewOf(const ImageBuffer& image) {
  run::pixels::ImageView view;
  view.width = image.columns;
  view.height = image.rows;
  view.rowBytes = int64_t{image.columns} * 3;
  view.layout = run::pixels::Layout::rgb;
  view.bitsPerChannel = 8;
  view.pixels = image.pixels;
  return view;
}

run::pixels::ImageView viewOf(const ImageDescription& image) {
  run::pixels::ImageView view;
  view.width = image.width;
  view.height = image.height;
  view.rowBytes = image.rowBytes;
  view.bottomUp = image.bottomUp != 0;
  view.layout = static_cast<run::pixels::Layout>(image.layout);
  view.bitsPerChannel = image.bitsPerChannel;
  view.pixels = image.pixels;
  view.mask = image.mask;
  view.maskRowBytes = image.maskRowBytes;
  return view;
}

const char* problemText(run::pixels::ViewProblem problem) {
  switch (problem) {
    case run::pixels::ViewProblem::none: return "";
    case run::pixels::ViewProblem::noPixels: return "the image has no pixels";
    case run::pixels::ViewProblem::badSize: return "its width and height must lie in 1..300000";
    case run::pixels::ViewProblem::badLayout: return "its layout is none of RGB, BGR, RGBA, BGRA, grey, grey + alpha";
    case run::pixels::ViewProblem::badDepth: return "it must have 8 or 16 bits per channel";
    case run::pixels::ViewProblem::rowsTooShort: return "its rowBytes is shorter than a row of its pixels";
    case run::pixels::ViewProblem::maskRowsTooShort: return "its maskRowBytes is shorter than its width";
    case run::pixels::ViewProblem::tooLarge: return "its rows do not fit in memory";
  }
  return "";
}

bool refuseDescription(ErrorReport& report, const ImageDescription* image) {
  if (image == nullptr) {
    report.fail(FilterHostResult::refusedArgument, "no image was given");
    return true;
  }
  const run::pixels::ViewProblem problem = run::pixels::checkView(viewOf(*image), run::tiles::largestSide);
  if (problem != run::pixels::ViewProblem::none) {
    report.fail(FilterHostResult::refusedArgument, "the image is refused: %s", problemText(problem));
    return true;
  }
  if (runInProgress()) {
    report.fail(FilterHostResult::refusedArgument, "a filter is running already");
    return true;
  }
  return false;
}

}  // namespace

RunnerCall FilterHostInternal::runnerCall() const {
  RunnerCall call;
  call.owner = callOwner;
  call.colours = colours;
  call.host = this;
  call.silenceLimitMs = runTimeoutMs;
  call.hangHandler = hangHandler;
  call.workerLimitMs = isolationSettings.timeoutMs;
  return call;
}

bool FilterHostInternal::runInstance(int instanceId, int catalogIndex, const run::pixels::ImageView& image,
                                     int* ranInstance, int dialogAfter) {
  *ranInstance = instanceId;
  // Plug-in code is about to run in this process (its module's own when it loads, then the run).
  const CatalogEntry* target = library.catalog.entryAt(catalogIndex);
  if (target != nullptr && !host::isolatedruns::runsInWorker(isolationSettings, target->addressBits, target->managed)) {
    host::heapfault::noteInProcessCall(target->name.c_str());
  }
  bool loadedHere = false;
  if (instanceId == -1) {
    if (!host::isolatedruns::loadInstance(isolationSettings, library, catalogIndex, &instanceId)) {
      report.fail(FilterHostResult::notFound, "filter '%s' is not in the catalog (were the filters reloaded?)",
                  state.filterName());
      return false;
    }
    loadedHere = true;
    if (dialogAfter != noDialog) openDialogWithSettingsOf(instanceId, dialogAfter);
  }
  FilterInstance* toRun = library.instances.at(instanceId);
  const CatalogEntry* entry = toRun != nullptr ? library.catalog.entryAt(toRun->catalogIndex) : nullptr;
  // The application hears of the run and may stop it; a cancel requested before it began is
  // not meant for it.
  cancelRequested.store(false, std::memory_order_release);
  RunMonitor monitor(callbacks, &cancelRequested,
                     entry != nullptr && !toRun->remote ? entry->name : std::string(state.filterName()));
  RunnerCall call = runnerCall();
  call.monitor = &monitor;
  // A runner outlives its instance's removal from the table, which the plug-in's message loop
  // may bring about.
  const std::shared_ptr<InstanceRunner> runner = toRun != nullptr ? toRun->runner : nullptr;
  const RunOutcome outcome = runner != nullptr ? runner->run(*toRun, image, call) : RunOutcome::of(RunKind::noInstance);
  const FilterInstance* instance = library.instances.at(instanceId);
  const std::string note = outcome.kind == RunKind::noEntryPoint && entry != nullptr
                               ? catalog::missingImportNote(entry->modulePath)
                               : std::string();
  report.describe(outcome, state.filterName(), note.c_str());
  const bool keep = outcome.completed() || instance == nullptr || instance->quarantined || !loadedHere;
  if (!keep) {
    library.instances.unload(instanceId);
    instanceId = -1;
  }
  *ranInstance = instanceId;
  return outcome.completed();
}

// The selection path's fresh instance shows its dialog: the parameters selector is sent and the
// descriptor played back with "display", that of the instance held before when it is the same
// filter, so that the dialog opens with the last settings.
void FilterHostInternal::openDialogWithSettingsOf(int freshId, int previousId) {
  FilterInstance* fresh = library.instances.at(freshId);
  const FilterInstance* previous = library.instances.at(previousId);
  if (fresh == nullptr) return;
  fresh->playInfo = plugInDialogDisplay;
  if (previous != nullptr && previous != fresh && previous->catalogIndex == fresh->catalogIndex &&
      previous->hasDescriptor) {
    fresh->descriptor = previous->descriptor;
    fresh->hasDescriptor = true;
  }
}

namespace {

// The catalog's names as the enumeration protocol hands them out: a restart call, then one call
// a name until the more flag is false; the call that delivers the last name clears the flag, and
// that name still counts.
std::vector<std::string> namesForDialog(FilterHostInternal& host) {
  std::vector<std::string> names;
  char name[HostState::nameCapacity] = {};
  int cursor = -1;
  bool more = true;
  host.nextFilterName(name, &cursor, &more);
  cursor = 0;
  while (more) {
    name[0] = '\0';
    host.nextFilterName(name, &cursor, &more);
    name[sizeof name - 1] = '\0';
    names.emplace_back(name);
  }
  return names;
}

// Shows the dialog and takes the user's choice into the host's state: the highlight, then the
// confirmation or the cancel. A dialog that could not be shown changes nothing.
void chooseInDialog(FilterHostInternal& host, HWND parent) {
  const SelectionChoice choice =
      runSelectionDialog(host.moduleHandle, parent, namesForDialog(host), HostState::nameCapacity);
  if (choice.highlightMoved) host.state.dialogHighlighted(choice.highlighted);
  if (choice.ending == SelectionChoice::Ending::confirmed) host.state.dialogConfirmed(choice.name.c_str());
  if (choice.ending == SelectionChoice::Ending::cancelled) host.state.dialogCancelled();
}

}  // namespace

bool FilterHostInternal::selectAndApplyChecked(ImageBuffer* image, HWND parent) {
  if (refuseImage(report, image)) return false;
  return selectAndApplyView(viewOf(*image), parent);
}

bool FilterHostInternal::selectAndApplyDescribed(const ImageDescription* image, HWND parent) {
  if (refuseDescription(report, image)) return false;
  return selectAndApplyView(viewOf(*image), parent);
}

bool FilterHostInternal::selectAndApplyView(const run::pixels::ImageView& image, HWND parent) {
  OwnerScope owner(*this, parent);  // the plug-in's dialogs are owned by the parent too
  const int previousId = holdsLiveInstance() ? state.instanceId() : -1;
  chooseInDialog(*this, parent);
  if (!state.hasSelection()) {
    report.fail(FilterHostResult::cancelled, "no filter was chosen");
    return false;
  }
  // Always a fresh instance, also when this host already holds one of the same filter; the one
  // held before stays loaded until unloadFilters.
  int ran = -1;
  if (runInstance(-1, state.selectedIndex(), image, &ran, previousId)) {
    state.runSucceeded(ran);
    return true;
  }
  state.freshChoiceFailed();
  return false;
}

bool FilterHostInternal::reapplyChecked(ImageBuffer* image) {
  if (!state.hasSelection()) {
    report.fail(FilterHostResult::refusedArgument, "no filter has been chosen");
    return false;
  }
  if (refuseImage(report, image)) return false;
  return reapplyView(viewOf(*image));
}

bool FilterHostInternal::reapplyDescribed(const ImageDescription* image) {
  if (!state.hasSelection()) {
    report.fail(FilterHostResult::refusedArgument, "no filter has been chosen");
    return false;
  }
  if (refuseDescription(report, image)) return false;
  return reapplyView(viewOf(*image));
}

bool FilterHostInternal::reapplyView(const run::pixels::ImageView& image) {
  int held = state.instanceId();
  if (held != -1 && !holdsLiveInstance()) {
    // Taken before unloadFilters: it names nothing now.
    report.fail(FilterHostResult::notFound, "filter '%s' was unloaded with the filters", state.filterName());
    return false;
  }
  int ran = -1;
  const bool succeeded = runInstance(held, state.selectedIndex(), image, &ran);
  if (succeeded) {
    state.runSucceeded(ran);
  } else if (report.result() != FilterHostResult::refusedArgument) {
    state.runFailed(ran);
  }
  return succeeded;
}

bool FilterHostInternal::holdsLiveInstance() const {
  return state.instanceId() != -1 && library.instances.at(state.instanceId()) != nullptr;
}

const char* FilterHostInternal::getFilterName() { return state.filterName(); }

bool FilterHostInternal::selectFilterChecked(int catalogIndex) {
  const CatalogEntry* entry = library.catalog.entryAt(catalogIndex);
  if (entry == nullptr) {
    report.fail(FilterHostResult::refusedArgument, "no filter at catalog index %d", catalogIndex);
    return false;
  }
  char name[HostState::nameCapacity];
  catalog::copyName(entry->name, name);
  state.select(catalogIndex, name);
  report.succeeded();
  return true;
}

// The library's own run operation, kept for its place in the table: runs instance *instanceId
// (a fresh one of catalogIndex when -1) and stores the id that stays loaded.
void FilterHostInternal::applyFilter(int* instanceIdInOut, int catalogIndex, int byteCount, int rows, int columns,
                                     unsigned char* pixels, bool* succeeded) {
  const ImageBuffer image{byteCount, rows, columns, pixels};
  *succeeded = false;
  try {
    if (refuseImage(report, &image)) return;
    if (*instanceIdInOut != -1 && library.instances.at(*instanceIdInOut) == nullptr) {
      report.fail(FilterHostResult::notFound, "no instance %d is loaded", *instanceIdInOut);
      return;
    }
    int ran = -1;
    *succeeded = runInstance(*instanceIdInOut, catalogIndex, viewOf(image), &ran);
    *instanceIdInOut = ran;
  } catch (const std::bad_alloc&) {
    report.outOfMemory();
  }
}

void FilterHostInternal::reserved1() {}
void FilterHostInternal::reserved2() {}

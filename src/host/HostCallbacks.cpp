// The host object's operations that involve the application's windows and callbacks: owner
// windows for the plug-in's dialogs, About boxes, the listener of its runs and cancel requests.
#include <atomic>
#include <new>
#include <string>

#include "catalog/Catalog.h"
#include "catalog/MissingImport.h"
#include "engine/AboutBox.h"
#include "engine/InstanceRunner.h"
#include "run/RunContext.h"
#include "host/FilterHostInternal.h"
#include "host/HeapFaultReport.h"
#include "host/IsolatedRuns.h"

namespace {

// The listener stands behind the C-style callbacks that a run's monitor calls. No exception
// may pass from the application's code into the plug-in that called us.
void listenerProgress(void* user, const char* filterName, int done, int total) {
  try {
    static_cast<FilterHostListener*>(user)->progress(filterName, done, total);
  } catch (...) {}
}

int listenerAbort(void* user) {
  try {
    return static_cast<FilterHostListener*>(user)->stopRequested() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

bool FilterHostInternal::reapplyWithOwner(ImageBuffer* image, HWND owner) {
  OwnerScope scope(*this, owner);
  return reapply(image);
}

int FilterHostInternal::setStateWithOwner(const unsigned char* blob, HWND owner) {
  OwnerScope scope(*this, owner);
  return setState(blob);
}

int FilterHostInternal::showAbout(int index, HWND owner) {
  try {
    const CatalogEntry* entry = library.catalog.entryAt(index);
    if (entry == nullptr) {
      report.fail(FilterHostResult::refusedArgument, "no filter at catalog index %d", index);
      return aboutFailedNoFilter;
    }
    // Copies: the plug-in's code may run a message loop during which the catalog may change.
    const std::string name = entry->name;
    const std::string modulePath = entry->modulePath;
    const std::string entryPoint = entry->entryPoint;
    // Where the filter runs: a 32-bit module cannot load here, and an isolated one's About box
    // may crash like any other call.
    const std::shared_ptr<InstanceRunner> runner =
        host::isolatedruns::runnerFor(isolationSettings, entry->addressBits, entry->managed);
    if (!runner->inWorker()) host::heapfault::noteInProcessCall(name.c_str());
    RunnerCall call = runnerCall();
    call.owner = owner;
    const AboutResult result = runner->about(modulePath, entryPoint, call);
    if (result.outcome.completed()) {
      library.catalog.recordAboutBox(modulePath, entryPoint, result.shown ? AboutBox::present : AboutBox::none);
    }
    // A worker's loader says nothing of missing imports here.
    const std::string note = result.outcome.kind == RunKind::noEntryPoint && !runner->inWorker()
                                 ? catalog::missingImportNote(modulePath)
                                 : std::string();
    report.describe(result.outcome, name.c_str(), note.c_str());
    return aboutCode(result.outcome, result.shown);
  } catch (const std::bad_alloc&) {
    report.outOfMemory();
  }
  return aboutFailedModule;
}

void FilterHostInternal::setListener(FilterHostListener* listener) {
  callbacks.progress = listener != nullptr ? listenerProgress : nullptr;
  callbacks.progressUser = listener;
  callbacks.abort = listener != nullptr ? listenerAbort : nullptr;
  callbacks.abortUser = listener;
}

void FilterHostInternal::requestCancel() { cancelRequested.store(true, std::memory_order_release); }

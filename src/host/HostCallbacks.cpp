// The host object's operations that involve the application's windows and callbacks: owner
// windows for the plug-in's dialogs, About boxes, the listener of its runs and cancel requests.
#include <atomic>
#include <new>
#include <string>

#include "catalog/Catalog.h"
#include "catalog/MissingImport.h"
#include "engine/AboutBox.h"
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
    // In the worker the filter runs in: a 32-bit module cannot load here, and an isolated one's
    // About box may crash like any other call.
    if (entry != nullptr && isolatedruns::runsInWorker(isolationSettings, entry->addressBits, entry->managed)) {
      return isolatedruns::showAbout(isolationSettings, library.catalog, index, owner, report);
    }
    const std::string name = entry != nullptr ? entry->name : std::string();
    if (entry != nullptr) heapfault::noteInProcessCall(name.c_str());
    const AboutResult result = showAboutBox(library.catalog, index, owner);
    if (result.outcome.kind == RunKind::noInstance) {
      report.fail(FilterHostResult::refusedArgument, "no filter at catalog index %d", index);
    } else {
      const std::string note = result.outcome.kind == RunKind::noEntryPoint && entry != nullptr
                                   ? catalog::missingImportNote(entry->modulePath)
                                   : std::string();
      report.describe(result.outcome, name.c_str(), note.c_str());
    }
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

// The exported C++ operations, each behind the barrier; and what the barrier makes of an
// exception: memory running out becomes FilterHostResult::outOfMemory, as does (with its own
// text) anything else, since the object is left as it was either way.
#include "host/ExceptionBarrier.h"

#include <new>

#include "catalog/Catalog.h"
#include "run/HeldOutput.h"
#include "run/PluginStack.h"
#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "host/FilterHostInternal.h"

bool caughtOutOfMemory() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

void reportCaught(ErrorReport& report) noexcept {
  if (caughtOutOfMemory()) {
    report.outOfMemory();
  } else {
    report.fail(FilterHostResult::outOfMemory, "internal error: an operation could not complete");
  }
}

namespace {

// The barrier, for one host object.
template <typename Operation, typename Value>
Value guarded(FilterHostInternal& host, Value failed, Operation operation) noexcept {
  return ::guarded(&host.report, failed, operation);
}

// Loading or unloading filters from inside a run (a plug-in's message loop reaching the
// application) would pull the running module from under it.
bool refuseDuringRun(FilterHostInternal& host) {
  if (!runInProgress() && !run::pluginstack::active()) return false;
  host.report.fail(FilterHostResult::refusedArgument, "a filter is running");
  return true;
}

// The load calls: the scan, its counts, and the report of a folder that was not listed.
bool loadCounted(FilterHostInternal& host, const char* folder, const FilterScanOptions& options,
                 FilterLoadCounts* counts) {
  if (counts != nullptr) *counts = {0, 0};
  return guarded(host, false, [&] {
    if (refuseDuringRun(host)) return false;
    catalog::ScanOptions scan;
    scan.recursive = options.recursive;
    if (options.cachePath != nullptr) scan.cachePath = options.cachePath;
    return host.loadFiltersChecked(folder, scan, counts);
  });
}

}  // namespace

bool FilterHostInternal::selectAndApply(ImageBuffer* image, HWND parent) {
  return guarded(*this, false, [&] { return selectAndApplyChecked(image, parent); });
}

bool FilterHostInternal::reapply(ImageBuffer* image) {
  return guarded(*this, false, [&] { return reapplyChecked(image); });
}

bool FilterHostInternal::reapplyImage(const ImageDescription* image, HWND owner) {
  OwnerScope scope(*this, owner);
  return guarded(*this, false, [&] { return reapplyDescribed(image); });
}

bool FilterHostInternal::selectAndApplyImage(const ImageDescription* image, HWND parent) {
  return guarded(*this, false, [&] { return selectAndApplyDescribed(image, parent); });
}

int FilterHostInternal::setState(const unsigned char* blob) {
  return guarded(*this, static_cast<int>(setStateRestoreFailed), [&] { return setStateChecked(blob, nullptr); });
}

void FilterHostInternal::getState(unsigned char** blob, int* size) {
  guarded(*this, 0, [&] {
    getStateChecked(blob, size);
    return 0;
  });
}

void FilterHostInternal::loadFilters(const char* folder) { loadCounted(*this, folder, FilterScanOptions{}, nullptr); }

bool FilterHost::loadFiltersCounted(const char* folder, FilterLoadCounts* counts) {
  return loadCounted(*static_cast<FilterHostInternal*>(this), folder, FilterScanOptions{}, counts);
}

bool FilterHost::loadFiltersCounted(const char* folder, const FilterScanOptions& options, FilterLoadCounts* counts) {
  return loadCounted(*static_cast<FilterHostInternal*>(this), folder, options, counts);
}

bool FilterHost::selectFilter(int index) {
  auto* self = static_cast<FilterHostInternal*>(this);
  return guarded(*self, false, [&] { return self->selectFilterChecked(index); });
}

void FilterHostInternal::unloadFilters() {
  guarded(*this, 0, [&] {
    if (!refuseDuringRun(*this)) {
      unloadFiltersChecked();
      report.succeeded();
    }
    return 0;
  });
}

void FilterHost::loadFilters(const char* folder, const FilterScanOptions& options) {
  loadCounted(*static_cast<FilterHostInternal*>(this), folder, options, nullptr);
}

int FilterHost::refusedModuleCount() {
  return guarded(*static_cast<FilterHostInternal*>(this), 0,
                 [&] { return static_cast<FilterHostInternal*>(this)->refusedModuleCountChecked(); });
}

const char* FilterHost::refusedModulePath(int index) {
  return guarded(*static_cast<FilterHostInternal*>(this), static_cast<const char*>(nullptr),
                 [&] { return static_cast<FilterHostInternal*>(this)->refusedModuleText(index, true); });
}

const char* FilterHost::refusedModuleReason(int index) {
  return guarded(*static_cast<FilterHostInternal*>(this), static_cast<const char*>(nullptr),
                 [&] { return static_cast<FilterHostInternal*>(this)->refusedModuleText(index, false); });
}

int FilterHost::setStateSized(const unsigned char* blob, int size) {
  auto* self = static_cast<FilterHostInternal*>(this);
  return guarded(*self, static_cast<int>(setStateRestoreFailed), [&] { return self->setStateChecked(blob, &size); });
}

// Nothing a run uses is held: the running output copy is the run's own until it ends.
void FilterHost::trimMemory() {
  run::heldoutput::releaseAll();
  static_cast<FilterHostInternal*>(this)->report.succeeded();
}

FilterHostResult FilterHost::lastResult() const {
  return static_cast<const FilterHostInternal*>(this)->report.result();
}

const char* FilterHost::lastError() const { return static_cast<const FilterHostInternal*>(this)->report.text(); }

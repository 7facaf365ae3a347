// The host object's catalog operations: they act on the process-wide catalog only, never on
// the object's own fields.
#include "catalog/Catalog.h"
#include "engine/HeldOutput.h"
#include "engine/InstanceTable.h"
#include "engine/RunContext.h"
#include "host/FilterHostInternal.h"

void FilterHostInternal::loadFiltersChecked(const char* folder) {
  RunContext context;
  catalog::scanFolder(folder);
  // The scan's outcome is not looked at, so the flag also goes up after a scan that listed no
  // filter.
  catalog::setFiltersLoadedFlag(true);
}

void FilterHostInternal::unloadFiltersChecked() {
  RunContext context;
  heldoutput::releaseAll();
  catalog::destroy();
  instances::unloadAllInstances();
  // Cleared last, so the flag still reads as loaded while the three steps above run.
  catalog::setFiltersLoadedFlag(false);
}

void FilterHost::loadFilters(const char* folder, const FilterScanOptions& options) {
  RunContext context;
  catalog::ScanOptions scan;
  scan.recursive = options.recursive;
  // A null path cannot be assigned as text, so the field keeps its default; ModuleScanner neither
  // reads nor writes a cache when the path is empty.
  if (options.cachePath != nullptr) scan.cachePath = options.cachePath;
  catalog::scanFolder(folder, scan);
  catalog::setFiltersLoadedFlag(true);
}

int FilterHost::refusedModuleCount() {
  RunContext context;
  return catalog::refusedCount();
}

const char* FilterHost::refusedModulePath(int index) {
  RunContext context;
  const RefusedModule* refused = catalog::refusedAt(index);
  // The text is not copied: the pointer holds only while the refused record's string stays
  // unchanged. Null means there is no record at that index.
  return refused ? refused->modulePath.c_str() : nullptr;
}

const char* FilterHost::refusedModuleReason(int index) {
  RunContext context;
  const RefusedModule* refused = catalog::refusedAt(index);
  return refused ? refused->reason.c_str() : nullptr;
}

bool FilterHostInternal::filtersLoaded() { return catalog::filtersLoadedFlag(); }

void FilterHostInternal::nextFilterName(char* name, int* cursor, bool* more) {
  RunContext context;
  catalog::nextName(name, cursor, more);
}

// The host object's catalog operations: they act on the process-wide catalog only, never on
// the object's own fields.
#include "catalog/Catalog.h"
#include "engine/HeldOutput.h"
#include "engine/InstanceTable.h"
#include "host/FilterHostInternal.h"
#include "host/RestoreCache.h"

void FilterHostInternal::loadFiltersChecked(const char* folder, const catalog::ScanOptions& options) {
  catalog::scanFolder(folder, options);
  catalog::setFiltersLoadedFlag(true);
}

void FilterHostInternal::unloadFiltersChecked() {
  heldoutput::releaseAll();
  catalog::destroy();
  instances::unloadAllInstances();
  restorecache::dropStale();
  catalog::setFiltersLoadedFlag(false);
}

int FilterHostInternal::refusedModuleCountChecked() {
  return catalog::refusedCount();
}

const char* FilterHostInternal::refusedModuleText(int index, bool path) {
  const RefusedModule* refused = catalog::refusedAt(index);
  if (refused == nullptr) return nullptr;
  return path ? refused->modulePath.c_str() : refused->reason.c_str();
}

bool FilterHostInternal::filtersLoaded() { return catalog::filtersLoadedFlag(); }

void FilterHostInternal::nextFilterName(char* name, int* cursor, bool* more) {
  catalog::nextName(name, cursor, more);
}

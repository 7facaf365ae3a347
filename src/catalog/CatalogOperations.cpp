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
  catalog::setFiltersLoadedFlag(true);
}

void FilterHostInternal::unloadFiltersChecked() {
  RunContext context;
  heldoutput::releaseAll();
  catalog::destroy();
  instances::unloadAllInstances();
  catalog::setFiltersLoadedFlag(false);
}

bool FilterHostInternal::filtersLoaded() { return catalog::filtersLoadedFlag(); }

void FilterHostInternal::nextFilterName(char* name, int* cursor, bool* more) {
  RunContext context;
  catalog::nextName(name, cursor, more);
}

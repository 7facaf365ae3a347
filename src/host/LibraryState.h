// What the library holds for the whole process, shared by every host object: the catalog, the
// loaded instances and the restore cache. Host operations reach it through their object.
#ifndef FILTERHOST_HOST_LIBRARYSTATE_H
#define FILTERHOST_HOST_LIBRARYSTATE_H

#include "catalog/Catalog.h"
#include "engine/InstanceTable.h"
#include "host/RestoreCache.h"

struct LibraryState {
  Catalog catalog;
  InstanceTable instances;
  RestoreCache restores;

  // Back to what a freshly loaded library holds, but that ids are not handed out again and the
  // enumeration position stays (unloadFilters; tests start from it).
  void unloadAll();
};

// The process's one library state; it lives until the library is unloaded.
LibraryState& libraryState();

#endif

// The host object's catalog operations: they act on the library's catalog only, never on the
// object's own fields.
#include "catalog/Catalog.h"
#include "host/FilterHostInternal.h"
#include "host/LibraryState.h"

// Fills, empties and reads the library's catalog. The wrappers in ExceptionBarrier.cpp call the
// Checked methods and refusedModuleText, and turn anything thrown here into a result code.
void FilterHostInternal::loadFiltersChecked(const char* folder, const catalog::ScanOptions& options) {
  catalog::scanFolder(library.catalog, folder, options);
  // Set last, so a scan that throws leaves the flag as it was.
  library.catalog.setFiltersLoaded(true);
}

void FilterHostInternal::unloadFiltersChecked() { library.unloadAll(); }

int FilterHostInternal::refusedModuleCountChecked() const { return library.catalog.refusedCount(); }

const char* FilterHostInternal::refusedModuleText(int index, bool path) const {
  const RefusedModule* refused = library.catalog.refusedAt(index);
  if (refused == nullptr) return nullptr;
  // The text belongs to the refused entry and lasts no longer than it.
  return path ? refused->modulePath.c_str() : refused->reason.c_str();
}

bool FilterHostInternal::filtersLoaded() { return library.catalog.filtersLoaded(); }

void FilterHostInternal::nextFilterName(char* name, int* cursor, bool* more) {
  library.catalog.nextName(name, cursor, more);
}

// The host object's catalog operations: they act on the library's catalog only, never on the
// object's own fields.
#include "catalog/Catalog.h"
#include "host/FilterHostInternal.h"
#include "host/LibraryState.h"

// Carries out the load, unload and listing calls on the shared catalog, without any barrier of its
// own: the exported calls supply that and refuse loads and unloads during a run. A load scans the
// folder, derives its counts from the catalog's growth and turns the folder's outcome into the
// report.
bool FilterHostInternal::loadFiltersChecked(const char* folder, const catalog::ScanOptions& options,
                                            FilterLoadCounts* counts) {
  Catalog& catalog = library.catalog;
  const int filtersBefore = catalog.count();
  const int refusedBefore = catalog.refusedCount();
  const catalog::FolderOutcome outcome = catalog::scanFolder(catalog, folder, options);
  // Set whatever the outcome was, so filtersLoaded tells that a load was tried, not that it found
  // anything.
  catalog.setFiltersLoaded(true);
  // The totals run across loads, so the earlier ones are subtracted: 10 filters before and 12
  // after count as 2.
  if (counts != nullptr) *counts = {catalog.count() - filtersBefore, catalog.refusedCount() - refusedBefore};
  using Kind = catalog::FolderOutcome::Kind;
  switch (outcome.kind) {
    case Kind::listed: report.succeeded(); return true;
    case Kind::noFolderGiven: report.fail(FilterHostResult::refusedArgument, "no plug-in folder was given"); break;
    case Kind::missing:
      report.fail(FilterHostResult::notFound, "the plug-in folder '%s' does not exist", folder);
      break;
    case Kind::notAFolder:
      report.fail(FilterHostResult::notFound, "the plug-in folder '%s' is a file, not a folder", folder);
      break;
    case Kind::unreadable:
      report.fail(FilterHostResult::notFound, "the plug-in folder '%s' cannot be read (%s, system error %lu)", folder,
                  outcome.systemError == ERROR_ACCESS_DENIED ? "access denied" : "listing failed", outcome.systemError);
      break;
  }
  // Reached after a failure was reported; only a listed folder returns true.
  return false;
}

void FilterHostInternal::unloadFiltersChecked() { library.unloadAll(); }

int FilterHostInternal::refusedModuleCountChecked() const { return library.catalog.refusedCount(); }

const char* FilterHostInternal::refusedModuleText(int index, bool path) const {
  const RefusedModule* refused = library.catalog.refusedAt(index);
  // Null marks an index without a refused module.
  if (refused == nullptr) return nullptr;
  return path ? refused->modulePath.c_str() : refused->reason.c_str();
}

bool FilterHostInternal::filtersLoaded() { return library.catalog.filtersLoaded(); }

void FilterHostInternal::nextFilterName(char* name, int* cursor, bool* more) {
  library.catalog.nextName(name, cursor, more);
}

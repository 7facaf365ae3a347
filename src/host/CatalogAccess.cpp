// The C++ interface's catalog reads and choice by index; the C interface's calls answer through
// these. Reads leave the last result alone: nothing in them throws or fails but an index.
#include <cstddef>
#include <cstring>

#include "catalog/Catalog.h"
#include "host/FilterHostInternal.h"

namespace {
// Answers questions about the loaded filters by their index in the catalog. The by-index reads
// fetch their entry through entryAt, which relies on every FilterHost really being a
// FilterHostInternal, and turn a missing entry into null, 0 or aboutUnknown. Texts point into the
// entry itself and must be copied before the catalog changes. getErrorInfo stands apart: it copies
// out the report of the last operation.
const CatalogEntry* entryAt(FilterHost* host, int index) {
  return static_cast<FilterHostInternal*>(host)->library.catalog.entryAt(index);
}
}  // namespace

// filterHasAboutAt casts the catalog's value straight to the interface's number, so the two must
// stay equal.
static_assert(static_cast<int>(AboutBox::unknown) == aboutUnknown && static_cast<int>(AboutBox::none) == aboutAbsent &&
                  static_cast<int>(AboutBox::present) == aboutPresent,
              "the catalog's answer is the interface's");

int FilterHost::filterCount() { return static_cast<FilterHostInternal*>(this)->library.catalog.count(); }

const char* FilterHost::filterNameAt(int index) {
  const CatalogEntry* entry = entryAt(this, index);
  return entry ? entry->name.c_str() : nullptr;
}

const char* FilterHost::filterCategoryAt(int index) {
  const CatalogEntry* entry = entryAt(this, index);
  return entry ? entry->category.c_str() : nullptr;
}

const char* FilterHost::filterModuleAt(int index) {
  const CatalogEntry* entry = entryAt(this, index);
  return entry ? entry->modulePath.c_str() : nullptr;
}

int FilterHost::filterAddressBitsAt(int index) {
  const CatalogEntry* entry = entryAt(this, index);
  return entry ? entry->addressBits : 0;
}

unsigned FilterHost::filterModesAt(int index) {
  const CatalogEntry* entry = entryAt(this, index);
  if (!entry) return 0u;
  // Transparency is asked of the entry's modes and added as a bit, so one number carries the full
  // answer.
  return entry->modes.modes | (entry->modes.filtersTransparency() ? filterModeTransparency : 0u);
}

int FilterHost::filterHasAboutAt(int index) {
  const CatalogEntry* entry = entryAt(this, index);
  return entry ? static_cast<int>(entry->aboutBox) : aboutUnknown;
}

bool FilterHost::getErrorInfo(FilterHostErrorInfo* info) const {
  if (info == nullptr) return false;
  const filterhost_error_info& source = static_cast<const FilterHostInternal*>(this)->report.info();
  // The bytes are copied between two separately declared structs, so their size and these field
  // offsets must agree.
  static_assert(sizeof(FilterHostErrorInfo) == sizeof(filterhost_error_info) &&
                    offsetof(FilterHostErrorInfo, faultAddress) == offsetof(filterhost_error_info, faultAddress) &&
                    offsetof(FilterHostErrorInfo, faultModule) == offsetof(filterhost_error_info, faultModule) &&
                    offsetof(FilterHostErrorInfo, text) == offsetof(filterhost_error_info, text),
                "both interfaces hand out the same record");
  std::memcpy(info, &source, sizeof *info);
  return true;
}

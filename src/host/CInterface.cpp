// The C interface: thin wrappers over the host object, and catalog access by index.
#include <cstdlib>

#include "catalog/Catalog.h"
#include "engine/RunContext.h"
#include "filterhost/filterhost_c.h"
#include "host/FilterHostInternal.h"

static_assert(sizeof(filterhost_image) == sizeof(ImageBuffer), "filterhost_image mirrors ImageBuffer");

namespace {
FilterHostInternal* internal(filterhost_host* host) {
  return static_cast<FilterHostInternal*>(reinterpret_cast<FilterHost*>(host));
}
filterhost_host* handle(FilterHost* host) { return reinterpret_cast<filterhost_host*>(host); }
ImageBuffer* image(filterhost_image* image) { return reinterpret_cast<ImageBuffer*>(image); }

const CatalogEntry* entryAt(int index) {
  RunContext context;  // the shared creation step, as every catalog operation takes it
  return catalog::entryAt(index);
}
}  // namespace

filterhost_host* filterhost_create(void) { return handle(getFilterHost()); }
filterhost_host* filterhost_clone(filterhost_host* host) {
  return host ? handle(internal(host)->clone()) : nullptr;
}
void filterhost_destroy(filterhost_host* host) { delete internal(host); }

void filterhost_load_filters(filterhost_host* host, const char* folder) {
  if (host) internal(host)->loadFilters(folder);
}
void filterhost_unload_filters(filterhost_host* host) {
  if (host) internal(host)->unloadFilters();
}
int filterhost_filters_loaded(filterhost_host* host) {
  return host && internal(host)->filtersLoaded() ? 1 : 0;
}

int filterhost_filter_count(filterhost_host* host) {
  if (!host) return 0;
  RunContext context;
  return catalog::count();
}
const char* filterhost_filter_name_at(filterhost_host* host, int index) {
  const CatalogEntry* entry = host ? entryAt(index) : nullptr;
  return entry ? entry->name.c_str() : nullptr;
}
const char* filterhost_filter_category_at(filterhost_host* host, int index) {
  const CatalogEntry* entry = host ? entryAt(index) : nullptr;
  return entry ? entry->category.c_str() : nullptr;
}
const char* filterhost_filter_module_at(filterhost_host* host, int index) {
  const CatalogEntry* entry = host ? entryAt(index) : nullptr;
  return entry ? entry->modulePath.c_str() : nullptr;
}

int filterhost_select_filter(filterhost_host* host, int index) {
  const CatalogEntry* entry = host ? entryAt(index) : nullptr;
  if (!entry) return 0;
  FilterHostInternal* self = internal(host);
  // What a confirmed dialog leaves, and no instance yet: the next reapply loads this entry.
  self->instanceId = -1;
  self->hasSelection = true;
  self->selectedIndex = index;
  catalog::copyName(entry->name, self->filterName);
  return 1;
}

int filterhost_select_and_apply(filterhost_host* host, filterhost_image* picture, HWND parent) {
  return host && internal(host)->selectAndApply(image(picture), parent) ? 1 : 0;
}
int filterhost_reapply(filterhost_host* host, filterhost_image* picture) {
  return host && internal(host)->reapply(image(picture)) ? 1 : 0;
}
const char* filterhost_filter_name(filterhost_host* host) {
  return host ? internal(host)->getFilterName() : "";
}

void filterhost_get_state(filterhost_host* host, unsigned char** blob, int* size) {
  if (!blob || !size) return;
  if (!host) {
    *blob = nullptr;
    *size = 0;
    return;
  }
  internal(host)->getState(blob, size);
}
// The blob came from this DLL's malloc, so this DLL's free releases it.
void filterhost_free_state(unsigned char* blob) { std::free(blob); }
int filterhost_set_state(filterhost_host* host, const unsigned char* blob) {
  return host ? internal(host)->setState(blob) : setStateNameNotFound;
}

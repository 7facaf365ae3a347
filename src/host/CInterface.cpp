// The C interface: thin wrappers over the host object, and catalog access by index. Every
// function is a barrier: nothing thrown inside the library reaches a C, MSVC or Delphi caller.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog/Catalog.h"
#include "run/RunContext.h"
#include "filterhost/filterhost_c.h"
#include "host/ExceptionBarrier.h"
#include "host/FilterHostInternal.h"

// Gives C callers a host object behind an opaque handle, which is the object's own address cast to
// another pointer type. Calls turn the handle back with internal() and answer a null host with a
// neutral value such as 0, null or a refusal code. Catalog reads by index look the entry up
// through entryAt inside barrier(), while the remaining calls mostly hand over to host members.
// Structs cross by pointer cast and enumerations as plain numbers, so the static assertions must
// hold for the two interfaces to understand each other.
static_assert(sizeof(filterhost_image) == sizeof(ImageBuffer), "filterhost_image mirrors ImageBuffer");
// filterhost_last_result casts the host's result to int without mapping it, so a value renumbered
// on one side alone has to stop the build here.
static_assert(FILTERHOST_OK == static_cast<int>(FilterHostResult::ok) &&
                  FILTERHOST_CANCELLED == static_cast<int>(FilterHostResult::cancelled) &&
                  FILTERHOST_REFUSED_ARGUMENT == static_cast<int>(FilterHostResult::refusedArgument) &&
                  FILTERHOST_PLUGIN_ERROR == static_cast<int>(FilterHostResult::pluginError) &&
                  FILTERHOST_PLUGIN_FAULT == static_cast<int>(FilterHostResult::pluginFault) &&
                  FILTERHOST_NOT_FOUND == static_cast<int>(FilterHostResult::notFound) &&
                  FILTERHOST_OUT_OF_MEMORY == static_cast<int>(FilterHostResult::outOfMemory) &&
                  FILTERHOST_IMAGE_TOO_LARGE == static_cast<int>(FilterHostResult::imageTooLarge) &&
                  FILTERHOST_WORKER_FAILED == static_cast<int>(FilterHostResult::workerFailed),
              "both interfaces name the same result codes");
// The set_state calls return the host's number as it is, and use setStateNameNotFound themselves
// when there is no host, so C callers depend on these pairs being equal.
static_assert(FILTERHOST_SET_STATE_RESTORED == setStateRestored &&
                  FILTERHOST_SET_STATE_RESTORE_FAILED == setStateRestoreFailed &&
                  FILTERHOST_SET_STATE_NAME_NOT_FOUND == setStateNameNotFound &&
                  FILTERHOST_SET_STATE_MALFORMED_BLOB == setStateMalformedBlob,
              "both interfaces name the same setState results");

namespace {
// The cast takes two steps because the handle was made from a FilterHost pointer: it must become
// that type again before static_cast can go down to the derived class and adjust the address if
// needed. Null stays null, which filterhost_destroy relies on.
FilterHostInternal* internal(filterhost_host* host) {
  return static_cast<FilterHostInternal*>(reinterpret_cast<FilterHost*>(host));
}
// No wrapper is allocated, so the handle lives exactly as long as the object and must not be used
// after filterhost_destroy.
filterhost_host* handle(FilterHost* host) { return reinterpret_cast<filterhost_host*>(host); }
// The host gets the caller's own struct, not a copy, so the caller must keep it in place for the
// whole call.
ImageBuffer* image(filterhost_image* image) { return reinterpret_cast<ImageBuffer*>(image); }
const ImageDescription* description(const filterhost_image_description* image) {
  return reinterpret_cast<const ImageDescription*>(image);
}
// Equal size would not notice two fields that changed places, so the offsets of pixels, mask and
// maskRowBytes are compared as well.
static_assert(sizeof(filterhost_image_description) == sizeof(ImageDescription) &&
                  offsetof(filterhost_image_description, pixels) == offsetof(ImageDescription, pixels) &&
                  offsetof(filterhost_image_description, mask) == offsetof(ImageDescription, mask) &&
                  offsetof(filterhost_image_description, maskRowBytes) == offsetof(ImageDescription, maskRowBytes),
              "filterhost_image_description mirrors ImageDescription");
// The description is passed by cast, so a layout number written by a C caller is read unchanged by
// the C++ side. Grey with alpha is checked against both C++ enumerations that name it.
static_assert(static_cast<int>(FILTERHOST_LAYOUT_GREY_ALPHA) == static_cast<int>(imageLayoutGreyAlpha) &&
                  FILTERHOST_LAYOUT_BGRA == static_cast<int>(run::pixels::Layout::bgra) &&
                  FILTERHOST_LAYOUT_GREY_ALPHA == static_cast<int>(run::pixels::Layout::greyAlpha),
              "the layouts have one set of values");

// The catalog entry at index, as host sees the library; null without a host.
const CatalogEntry* entryAt(filterhost_host* host, int index) {
  // The index is handed to the catalog as given; callers here take null to mean that there is no
  // such entry.
  return host != nullptr ? internal(host)->library.catalog.entryAt(index) : nullptr;
}

// Calls operation; any exception becomes failed (reported on host when there is one).
template <typename Operation, typename Value>
Value barrier(filterhost_host* host, Value failed, Operation operation) noexcept {
  // Value is deduced from failed, which is why callers write 0u or a cast null pointer: a bare
  // nullptr would deduce the wrong type. Without a host there is no report to write to, so the
  // failed value is all the caller learns.
  return guarded(host != nullptr ? &internal(host)->report : nullptr, failed, operation);
}
}  // namespace

const char* filterhost_version(void) { return FILTERHOST_VERSION_STRING; }

// The caller owns the new host and ends it with filterhost_destroy.
filterhost_host* filterhost_create(void) { return handle(getFilterHost()); }
filterhost_host* filterhost_clone(filterhost_host* host) { return host ? handle(internal(host)->clone()) : nullptr; }
// Needs no host test, since deleting a null pointer does nothing.
void filterhost_destroy(filterhost_host* host) { delete internal(host); }

void filterhost_load_filters(filterhost_host* host, const char* folder) {
  // No barrier is needed at this level because loadFilters runs its scan behind its own. Nothing
  // is returned, so a caller learns of a missing folder from filterhost_last_result.
  if (host) internal(host)->loadFilters(folder);
}
void filterhost_unload_filters(filterhost_host* host) {
  if (host) internal(host)->unloadFilters();
}
int filterhost_filters_loaded(filterhost_host* host) { return host && internal(host)->filtersLoaded() ? 1 : 0; }

void filterhost_load_filters_with(filterhost_host* host, const char* folder, const filterhost_scan_options* options) {
  if (!host) return;
  // Null options leave these defaults in force, so the scan then runs as if no option had been
  // set.
  FilterScanOptions scan = {};
  if (options) {
    scan.recursive = options->recursive != 0;
    // Only the pointer is taken over here, so the caller's string must stay valid until the call
    // returns.
    scan.cachePath = options->cache_path;
  }
  internal(host)->loadFilters(folder, scan);
}

// Returns 1 only when the folder was listed. The counts are optional, and they are also set when
// the load is refused because a filter is running: they are zeroed before that test.
int filterhost_load_filters_counted(filterhost_host* host, const char* folder, const filterhost_scan_options* options,
                                    filterhost_load_counts* counts) {
  // counts is passed on by a pointer cast, which needs both structs to have the same size.
  static_assert(sizeof(filterhost_load_counts) == sizeof(FilterLoadCounts), "both interfaces count alike");
  if (!host) {
    // Zeroed here as well, so a caller that ignores the return value does not read uninitialised
    // counts.
    if (counts) *counts = {0, 0};
    return 0;
  }
  FilterScanOptions scan = {};
  if (options) {
    scan.recursive = options->recursive != 0;
    scan.cachePath = options->cache_path;
  }
  return internal(host)->loadFiltersCounted(folder, scan, reinterpret_cast<FilterLoadCounts*>(counts)) ? 1 : 0;
}

int filterhost_refused_count(filterhost_host* host) { return host ? internal(host)->refusedModuleCount() : 0; }
const char* filterhost_refused_path_at(filterhost_host* host, int index) {
  // The text belongs to the catalog's record of the refused module; copy it before loading or
  // unloading filters. Null means no host or no such index.
  return host ? internal(host)->refusedModulePath(index) : nullptr;
}
const char* filterhost_refused_reason_at(filterhost_host* host, int index) {
  return host ? internal(host)->refusedModuleReason(index) : nullptr;
}

int filterhost_filter_count(filterhost_host* host) {
  return barrier(host, 0, [&] {
    // No host and an empty catalog look the same to the caller: both give 0.
    if (!host) return 0;
    return internal(host)->library.catalog.count();
  });
}
const char* filterhost_filter_name_at(filterhost_host* host, int index) {
  // The explicit return type is needed because the lambda's two results, a text pointer and
  // nullptr, have to become one type. The name points into the catalog entry, so it must be copied
  // before the catalog changes.
  return barrier(host, static_cast<const char*>(nullptr), [&]() -> const char* {
    const CatalogEntry* entry = entryAt(host, index);
    return entry ? entry->name.c_str() : nullptr;
  });
}
const char* filterhost_filter_category_at(filterhost_host* host, int index) {
  return barrier(host, static_cast<const char*>(nullptr), [&]() -> const char* {
    const CatalogEntry* entry = entryAt(host, index);
    return entry ? entry->category.c_str() : nullptr;
  });
}
const char* filterhost_filter_module_at(filterhost_host* host, int index) {
  return barrier(host, static_cast<const char*>(nullptr), [&]() -> const char* {
    const CatalogEntry* entry = entryAt(host, index);
    return entry ? entry->modulePath.c_str() : nullptr;
  });
}

int filterhost_filter_address_bits_at(filterhost_host* host, int index) {
  return barrier(host, 0, [&] {
    const CatalogEntry* entry = entryAt(host, index);
    // 0 stands for a missing entry, so it must not be taken as an address size.
    return entry ? entry->addressBits : 0;
  });
}

int filterhost_filter_is_managed_at(filterhost_host* host, int index) {
  return barrier(host, 0, [&] {
    const CatalogEntry* entry = entryAt(host, index);
    return entry != nullptr && entry->managed ? 1 : 0;
  });
}

int filterhost_filter_has_about_at(filterhost_host* host, int index) {
  return barrier(host, FILTERHOST_ABOUT_UNKNOWN, [&] {
    const CatalogEntry* entry = entryAt(host, index);
    // The cast is correct only while the assertion below this function holds. A missing entry
    // gives the same answer as an entry whose About box is not known.
    return entry != nullptr ? static_cast<int>(entry->aboutBox) : FILTERHOST_ABOUT_UNKNOWN;
  });
}
// None and present are pinned to the literal numbers 0 and 1, so C callers can test for those
// directly.
static_assert(static_cast<int>(AboutBox::unknown) == FILTERHOST_ABOUT_UNKNOWN &&
                  static_cast<int>(AboutBox::none) == 0 && static_cast<int>(AboutBox::present) == 1,
              "the catalog's answer is the C interface's");

int filterhost_show_about(filterhost_host* host, int index, HWND owner) {
  // The result of showAbout goes out unmapped, which the assertion that follows makes valid.
  return host ? internal(host)->showAbout(index, owner) : FILTERHOST_ABOUT_NO_FILTER;
}
static_assert(aboutShown == FILTERHOST_ABOUT_SHOWN && aboutNone == FILTERHOST_ABOUT_NONE &&
                  aboutFailedNoFilter == FILTERHOST_ABOUT_NO_FILTER &&
                  aboutFailedModule == FILTERHOST_ABOUT_BAD_MODULE && aboutFailedFault == FILTERHOST_ABOUT_FAULT,
              "both interfaces give the same About results");

int filterhost_select_filter(filterhost_host* host, int index) {
  // The qualified name calls the base class's selectFilter, the one that runs selectFilterChecked
  // behind a barrier and reports on the host. The outer barrier also covers the null host, which
  // gives 0.
  return barrier(host, 0, [&] { return host && internal(host)->FilterHost::selectFilter(index) ? 1 : 0; });
}

unsigned filterhost_filter_modes_at(filterhost_host* host, int index) {
  return barrier(host, 0u, [&]() -> unsigned {
    const CatalogEntry* entry = entryAt(host, index);
    if (!entry) return 0u;
    // The transparency answer comes from a method, not from the stored mode bits, so it is joined
    // in here to give callers a single mask. A result of 0 can mean no entry as well as no modes.
    return entry->modes.modes | (entry->modes.filtersTransparency() ? FILTERHOST_MODE_TRANSPARENCY : 0u);
  });
}

int filterhost_select_and_apply_image(filterhost_host* host, const filterhost_image_description* picture, HWND parent) {
  // 0 covers a missing host and every kind of failure alike; filterhost_last_result and
  // filterhost_last_error tell them apart.
  return host && internal(host)->selectAndApplyImage(description(picture), parent) ? 1 : 0;
}
int filterhost_reapply_image(filterhost_host* host, const filterhost_image_description* picture, HWND owner) {
  return host && internal(host)->reapplyImage(description(picture), owner) ? 1 : 0;
}

int filterhost_select_and_apply(filterhost_host* host, filterhost_image* picture, HWND parent) {
  return host && internal(host)->selectAndApply(image(picture), parent) ? 1 : 0;
}
int filterhost_reapply(filterhost_host* host, filterhost_image* picture) {
  return host && internal(host)->reapply(image(picture)) ? 1 : 0;
}
int filterhost_reapply_with_owner(filterhost_host* host, filterhost_image* picture, HWND owner) {
  return host && internal(host)->reapplyWithOwner(image(picture), owner) ? 1 : 0;
}
// Without a host this gives an empty string, unlike the by-index reads, which give null.
const char* filterhost_filter_name(filterhost_host* host) { return host ? internal(host)->getFilterName() : ""; }

void filterhost_get_state(filterhost_host* host, unsigned char** blob, int* size) {
  // Both places are required. If one is missing, the other is left unwritten, and the refusal is
  // reported only when there is a host to hold it.
  if (!blob || !size) {
    if (host) internal(host)->report.fail(FilterHostResult::refusedArgument, "no place for the blob was given");
    return;
  }
  // A null blob with size 0 lets the caller pass the result to filterhost_free_state as usual,
  // since freeing null does nothing.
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
int filterhost_set_state_sized(filterhost_host* host, const unsigned char* blob, int size) {
  // The size reaches setStateChecked along with the blob; filterhost_set_state passes none, so
  // there the blob has to speak for its own length.
  return host ? internal(host)->setStateSized(blob, size) : setStateNameNotFound;
}

int filterhost_last_result(filterhost_host* host) {
  // No host counts as a refused argument, and filterhost_last_error gives the matching text.
  return host ? static_cast<int>(internal(host)->lastResult()) : FILTERHOST_REFUSED_ARGUMENT;
}
const char* filterhost_last_error(filterhost_host* host) {
  // The text sits in the host's report, which a later operation overwrites, so copy it to keep it.
  return host ? internal(host)->lastError() : "no host object was given";
}
void filterhost_trim_memory(filterhost_host* host) {
  if (host) internal(host)->trimMemory();
}
int filterhost_get_error_info(filterhost_host* host, filterhost_error_info* info) {
  if (!host || !info) return 0;
  // The whole record is copied out, so later operations on the host do not change what the caller
  // holds.
  std::memcpy(info, &internal(host)->report.info(), sizeof *info);
  return 1;
}

int filterhost_set_isolation(filterhost_host* host, int isolation) {
  // Only the two named values get through to the cast below; with anything else the current
  // setting stays and 0 is returned.
  if (!host || (isolation != FILTERHOST_ISOLATION_IN_PROCESS && isolation != FILTERHOST_ISOLATION_OUT_OF_PROCESS)) {
    return 0;
  }
  internal(host)->setIsolation(static_cast<FilterHostIsolation>(isolation));
  return 1;
}
int filterhost_get_isolation(filterhost_host* host) {
  return host ? static_cast<int>(internal(host)->isolation()) : FILTERHOST_ISOLATION_IN_PROCESS;
}
void filterhost_set_worker_timeout(filterhost_host* host, unsigned int milliseconds) {
  if (host) internal(host)->setWorkerTimeout(milliseconds);
}
void filterhost_set_run_timeout(filterhost_host* host, unsigned int milliseconds, filterhost_hang_callback hung,
                                void* user) {
  if (host) internal(host)->setRunTimeout(milliseconds, hung, user);
}

int filterhost_set_foreground_colour(filterhost_host* host, int rgb) {
  return host != nullptr && internal(host)->setForegroundColour(rgb) ? 1 : 0;
}

int filterhost_set_background_colour(filterhost_host* host, int rgb) {
  return host != nullptr && internal(host)->setBackgroundColour(rgb) ? 1 : 0;
}

int filterhost_set_state_with_owner(filterhost_host* host, const unsigned char* blob, HWND owner) {
  return host ? internal(host)->setStateWithOwner(blob, owner) : setStateNameNotFound;
}

void filterhost_set_progress_callback(filterhost_host* host, filterhost_progress_callback callback, void* user) {
  if (host == nullptr) return;
  // Callback and user pointer are replaced together, so a null callback also removes the one set
  // earlier.
  internal(host)->callbacks.progress = callback;
  internal(host)->callbacks.progressUser = user;
}
void filterhost_set_abort_callback(filterhost_host* host, filterhost_abort_callback callback, void* user) {
  if (host == nullptr) return;
  internal(host)->callbacks.abort = callback;
  internal(host)->callbacks.abortUser = user;
}
void filterhost_request_cancel(filterhost_host* host) {
  if (host) internal(host)->requestCancel();
}

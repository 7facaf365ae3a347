// The process-wide restore cache: which loaded instance a saved state was restored into, so that
// restoring the same bytes again hands out that instance instead of loading another.
#ifndef FILTERHOST_HOST_RESTORECACHE_H
#define FILTERHOST_HOST_RESTORECACHE_H

#include <cstddef>
#include <span>

namespace restorecache {

// The current instance id of the instance restored from exactly these blob bytes, or -1 when
// the cache holds no pair for them. A pair whose instance is gone (unloadFilters, or unloaded
// otherwise) is dropped here and gives -1, so that the caller restores anew; an id that now
// names another instance is never handed out.
int find(std::span<const std::byte> blob);

// Marks instance instanceId as restored from blob and appends the pair with a copy of the
// bytes. The blob must not be in the cache (find gave -1). May throw std::bad_alloc; the
// cache is then unchanged.
void remember(std::span<const std::byte> blob, int instanceId);

// Drops every pair whose instance is no longer loaded (all of them after unloadFilters).
void dropStale();

}  // namespace restorecache

#endif

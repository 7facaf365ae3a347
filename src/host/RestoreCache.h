// The process-wide restore cache: which loaded instance a saved state's key was restored into,
// so that restoring the same key again hands out that instance instead of loading another.
#ifndef FILTERHOST_HOST_RESTORECACHE_H
#define FILTERHOST_HOST_RESTORECACHE_H

namespace restorecache {

// The current instance id of the instance restored for key, or -1 when the cache holds no pair
// for it. A pair whose instance is gone (unloadFilters, or unloaded otherwise) is dropped here
// and gives -1, so that the caller restores anew; an id that now names another instance is
// never handed out.
int find(int key);

// Marks instance instanceId as restored for key and appends the pair. The key must not be in
// the cache (find gave -1). May throw std::bad_alloc; the cache is then unchanged.
void remember(int key, int instanceId);

}  // namespace restorecache

#endif

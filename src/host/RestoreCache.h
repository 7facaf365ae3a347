// The restore cache: which loaded instance a saved state was restored into, so that restoring
// the same bytes again hands out that instance instead of loading another.
#ifndef FILTERHOST_HOST_RESTORECACHE_H
#define FILTERHOST_HOST_RESTORECACHE_H

#include <cstddef>
#include <span>
#include <vector>

class InstanceTable;

class RestoreCache {
 public:
  // The id of the instance restored from exactly these blob bytes, or -1 when the cache holds no
  // pair for them. A pair whose instance is gone (unloadFilters, or unloaded otherwise) is
  // dropped here and gives -1, so that the caller restores anew.
  int find(std::span<const std::byte> blob, const InstanceTable& instances);

  // Appends the pair of blob (a copy of its bytes) and instance instanceId. The blob must not be
  // in the cache (find gave -1). May throw std::bad_alloc; the cache is then unchanged.
  void remember(std::span<const std::byte> blob, int instanceId, const InstanceTable& instances);

  // Forgets every pair (unloadFilters: no instance they name is left).
  void clear() { pairs_.clear(); }

 private:
  // Keyed by the whole blob: states saved in fresh sessions all carry the same saved instance id,
  // so the id alone would hand one state's instance to another.
  struct RestorePair {
    std::vector<std::byte> blob;
    int instanceId;  // ids are never handed out twice: one that names nothing stays so
  };
  std::vector<RestorePair> pairs_;
};

#endif

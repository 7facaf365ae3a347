// The restore cache's pairs, each holding the instance id it was restored into.
#include "host/RestoreCache.h"

#include <algorithm>

#include "engine/InstanceTable.h"

int RestoreCache::find(std::span<const std::byte> blob, const InstanceTable& instances) {
  for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
    if (!std::equal(it->blob.begin(), it->blob.end(), blob.begin(), blob.end())) continue;
    if (instances.at(it->instanceId) == nullptr) {
      pairs_.erase(it);
      return -1;
    }
    return it->instanceId;
  }
  return -1;
}

void RestoreCache::remember(std::span<const std::byte> blob, int instanceId, const InstanceTable& instances) {
  if (instances.at(instanceId) == nullptr) return;
  // Pairs hold whole blobs: only those of loaded instances are worth keeping.
  std::erase_if(pairs_, [&](const RestorePair& pair) { return instances.at(pair.instanceId) == nullptr; });
  // The steps that can fail come before any change.
  std::vector<std::byte> copy(blob.begin(), blob.end());
  if (pairs_.size() == pairs_.capacity()) pairs_.reserve(pairs_.empty() ? 8 : pairs_.size() * 2);
  pairs_.push_back({std::move(copy), instanceId});
}

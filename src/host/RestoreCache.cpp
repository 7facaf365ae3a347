// The restore cache keeps each pair with the serial number stamped on its instance. Instance ids
// are positions, which unloading shifts and unloadFilters reuses from 0; the serial is not.
#include "host/RestoreCache.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/InstanceTable.h"

namespace restorecache {
namespace {

// Keyed by the whole blob: states saved in fresh sessions all carry the same saved instance id,
// so the id alone would hand one state's instance to another.
struct RestorePair {
  std::vector<std::byte> blob;
  int instanceId;          // where the instance was when last seen; a hint only
  uint64_t restoreSerial;  // what identifies it
};

// Only grows, except that a pair whose instance no longer exists is dropped. Destroyed with
// the library.
std::vector<RestorePair> pairs;
uint64_t lastSerial = 0;

// The id of the instance carrying serial, or -1 when no loaded instance carries it.
int locate(const RestorePair& pair) {
  const FilterInstance* hinted = instances::instanceAt(pair.instanceId);
  if (hinted != nullptr && hinted->restoreSerial == pair.restoreSerial) return pair.instanceId;
  for (int id = 0, count = instances::count(); id < count; ++id) {
    if (instances::instanceAt(id)->restoreSerial == pair.restoreSerial) return id;
  }
  return -1;
}

}  // namespace

int find(std::span<const std::byte> blob) {
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (!std::equal(it->blob.begin(), it->blob.end(), blob.begin(), blob.end())) continue;
    const int id = locate(*it);
    if (id < 0) {
      pairs.erase(it);
      return -1;
    }
    it->instanceId = id;
    return id;
  }
  return -1;
}

void dropStale() {
  std::erase_if(pairs, [](const RestorePair& pair) { return locate(pair) < 0; });
}

void remember(std::span<const std::byte> blob, int instanceId) {
  FilterInstance* instance = instances::instanceAt(instanceId);
  if (instance == nullptr) return;
  dropStale();  // pairs hold whole blobs: only those of loaded instances are worth keeping
  // The steps that can fail come before any change.
  std::vector<std::byte> copy(blob.begin(), blob.end());
  if (pairs.size() == pairs.capacity()) pairs.reserve(pairs.empty() ? 8 : pairs.size() * 2);
  instance->restoreSerial = ++lastSerial;
  pairs.push_back({std::move(copy), instanceId, instance->restoreSerial});
}

}  // namespace restorecache

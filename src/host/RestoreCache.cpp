// The restore cache keeps each pair with the serial number stamped on its instance. Instance ids
// are positions, which unloading shifts and unloadFilters reuses from 0; the serial is not.
#include "host/RestoreCache.h"

#include <cstdint>
#include <vector>

#include "engine/InstanceTable.h"

namespace restorecache {
namespace {

struct RestorePair {
  int key;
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

int find(int key) {
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (it->key != key) continue;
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

void remember(int key, int instanceId) {
  FilterInstance* instance = instances::instanceAt(instanceId);
  if (instance == nullptr) return;
  // The only step that can fail comes before any change.
  if (pairs.size() == pairs.capacity()) pairs.reserve(pairs.empty() ? 8 : pairs.size() * 2);
  instance->restoreSerial = ++lastSerial;
  pairs.push_back({key, instanceId, instance->restoreSerial});
}

}  // namespace restorecache

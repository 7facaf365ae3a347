// The table of loaded filter instances, held by value and named by ids counted up from 0.
#include "engine/InstanceTable.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

#include "catalog/Catalog.h"
#include "engine/ModuleLoading.h"

bool InstanceTable::load(const Catalog& catalog, int catalogIndex, std::shared_ptr<InstanceRunner> runner,
                         int* instanceId) {
  const CatalogEntry* entry = catalog.entryAt(catalogIndex);
  if (entry == nullptr) return false;
  const std::string modulePath = entry->modulePath;
  const std::string entryPoint = entry->entryPoint;
  FilterInstance instance;
  instance.module = loadPluginModule(modulePath.c_str());
  if (instance.module) {
    instance.entry = reinterpret_cast<PluginEntry>(
        reinterpret_cast<void*>(GetProcAddress(instance.module.get(), entryPoint.c_str())));
  }
  instance.catalogIndex = catalogIndex;
  instance.modes = entry->modes;
  instance.runner = std::move(runner);
  // When the table cannot grow, the instance's owner gives the module back as the error passes on.
  return add(std::move(instance), instanceId);
}

bool InstanceTable::loadRemote(const Catalog& catalog, int catalogIndex, std::shared_ptr<InstanceRunner> runner,
                               std::shared_ptr<RemoteInstance> remote, int* instanceId) {
  if (catalog.entryAt(catalogIndex) == nullptr) return false;
  FilterInstance instance;
  instance.catalogIndex = catalogIndex;
  instance.runner = std::move(runner);
  instance.remote = std::move(remote);
  return add(std::move(instance), instanceId);
}

bool InstanceTable::add(FilterInstance instance, int* instanceId) {
  // Two thousand million loads in one process: past that no id is left that names nothing.
  if (nextId_ == INT_MAX) return false;
  entries_.push_back({nextId_, std::move(instance)});
  *instanceId = nextId_++;
  return true;
}

size_t InstanceTable::positionOf(int instanceId) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), instanceId,
                                      [](const Entry& entry, int id) { return entry.id < id; });
  return found != entries_.end() && found->id == instanceId ? static_cast<size_t>(found - entries_.begin())
                                                            : entries_.size();
}

void InstanceTable::unload(int instanceId) {
  const size_t position = positionOf(instanceId);
  if (position == entries_.size() || entries_[position].instance.quarantined) return;
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(position));
}

void InstanceTable::unloadAll() {
  // Each instance's owner releases its module, quarantined ones too; the block goes as well.
  std::vector<Entry>().swap(entries_);
}

FilterInstance* InstanceTable::at(int instanceId) {
  const size_t position = positionOf(instanceId);
  return position != entries_.size() ? &entries_[position].instance : nullptr;
}

const FilterInstance* InstanceTable::at(int instanceId) const {
  const size_t position = positionOf(instanceId);
  return position != entries_.size() ? &entries_[position].instance : nullptr;
}

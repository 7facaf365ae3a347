// The process-wide table of loaded filter instances, held by value and named by position.
#include "engine/InstanceTable.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "engine/ModuleLoading.h"

namespace instances {
namespace {
std::unique_ptr<std::vector<FilterInstance>> table;
unsigned tableGeneration = 0;

void create() {
  if (!table) table = std::make_unique<std::vector<FilterInstance>>();
}
}  // namespace

bool loadInstance(int catalogIndex, int* instanceId) {
  const CatalogEntry* entry = catalog::entryAt(catalogIndex);
  if (entry == nullptr) return false;
  create();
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
  // When the table cannot grow, the instance's owner gives the module back as the error passes on.
  table->push_back(std::move(instance));
  *instanceId = static_cast<int>(table->size()) - 1;
  return true;
}

bool loadRemoteInstance(int catalogIndex, std::shared_ptr<RemoteInstance> remote, int* instanceId) {
  if (catalog::entryAt(catalogIndex) == nullptr) return false;
  create();
  FilterInstance instance;
  instance.catalogIndex = catalogIndex;
  instance.remote = std::move(remote);
  table->push_back(std::move(instance));
  *instanceId = static_cast<int>(table->size()) - 1;
  return true;
}

void unloadInstance(int instanceId) {
  FilterInstance* instance = instanceAt(instanceId);
  if (instance == nullptr || instance->quarantined) return;
  table->erase(table->begin() + instanceId);
}

void unloadAllInstances() {
  if (!table) return;
  table.reset();  // each instance's owner releases its module, quarantined ones too
  ++tableGeneration;
}

FilterInstance* instanceAt(int instanceId) {
  if (!table || instanceId < 0 || instanceId >= static_cast<int>(table->size())) return nullptr;
  return &(*table)[static_cast<size_t>(instanceId)];
}

int count() { return table ? static_cast<int>(table->size()) : 0; }

unsigned generation() { return tableGeneration; }

}  // namespace instances

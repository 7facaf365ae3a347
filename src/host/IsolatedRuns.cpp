// Choosing a runner per instance: in process, or the worker of the module's address size.
#include "host/IsolatedRuns.h"

#include <cwchar>

#include "catalog/Catalog.h"
#include "engine/InstanceTable.h"
#include "engine/LocalRunner.h"
#include "host/LibraryState.h"
#include "isolation/RemoteInstance.h"
#include "isolation/WorkerRunner.h"

IsolationSettings IsolationSettings::fromEnvironment() {
  IsolationSettings settings;
  wchar_t value[32] = {};
  const DWORD length = GetEnvironmentVariableW(L"FILTERHOST_ISOLATION", value, 32);
  settings.outOfProcess = length > 0 && length < 32 && std::wcscmp(value, L"out-of-process") == 0;
  return settings;
}

namespace host::isolatedruns {
namespace {

std::shared_ptr<WorkerRunner>& workerFor(IsolationSettings& settings, int addressBits) {
  std::shared_ptr<WorkerRunner>& slot = addressBits == 32 ? settings.worker32 : settings.worker64;
  if (!slot) slot = std::make_shared<WorkerRunner>(addressBits);
  return slot;
}

}  // namespace

bool runsInWorker(const IsolationSettings& settings, int addressBits, bool managed) {
  return settings.outOfProcess || managed || addressBits != static_cast<int>(sizeof(void*) * 8);
}

std::shared_ptr<InstanceRunner> runnerFor(IsolationSettings& settings, int addressBits, bool managed) {
  if (!runsInWorker(settings, addressBits, managed)) return localRunner();
  return workerFor(settings, addressBits);
}

bool loadInstance(IsolationSettings& settings, LibraryState& library, int catalogIndex, int* instanceId) {
  const CatalogEntry* entry = library.catalog.entryAt(catalogIndex);
  if (entry == nullptr) return false;
  const int addressBits = entry->addressBits;
  // Loading a module with managed code starts the .NET runtime, and where that fails it ends
  // the whole process inside the system's loader, which no guard here catches: such modules,
  // like those of the other address size, run only in a worker.
  if (!runsInWorker(settings, addressBits, entry->managed))
    return library.instances.load(library.catalog, catalogIndex, localRunner(), instanceId);
  const std::shared_ptr<WorkerRunner>& runner = workerFor(settings, addressBits);
  auto remote = std::make_shared<RemoteInstance>(runner->worker(), entry->modulePath, entry->entryPoint, entry->name,
                                                 entry->modes);
  return library.instances.loadRemote(library.catalog, catalogIndex, runner, std::move(remote), instanceId);
}

}  // namespace host::isolatedruns

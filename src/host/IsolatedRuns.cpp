// Out-of-process runs behind the host object's operations: choosing in-process or a worker per
// instance, and carrying runs, restores and saved parameter blocks to and from the worker.
#include "host/IsolatedRuns.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalog/Catalog.h"
#include "catalog/MissingImport.h"
#include "engine/InstanceTable.h"
#include "host/ErrorReport.h"
#include "host/LibraryState.h"
#include "isolation/RemoteInstance.h"
#include "isolation/WorkerProcess.h"
#include "run/portable/RunMonitor.h"

namespace {

using workermessage::Status;

std::shared_ptr<WorkerProcess>& workerFor(IsolationSettings& settings, int addressBits) {
  std::shared_ptr<WorkerProcess>& slot = addressBits == 32 ? settings.worker32 : settings.worker64;
  if (!slot) slot = std::make_shared<WorkerProcess>(addressBits);
  return slot;
}

// The window that owns a plug-in's dialog: the application's, else the one it would get in this
// process.
HWND dialogOwner(HWND owner) { return owner != nullptr ? owner : GetForegroundWindow(); }

// Passes the worker's progress figures on to the run's monitor, and the monitor's stop on to the
// worker: its cancel flag at any time, the application's abort callback when the plug-in has
// tested for a stop since the last look (as in process, a plug-in that never tests is not
// stopped by the callback, only by the flag at its next tile).
struct WatchedRun {
  RunMonitor* monitor;
  uint32_t reportsSeen = 0;
  uint32_t abortTestsSeen = 0;

  static void poll(void* context, WorkerControl& control, bool running) {
    auto* run = static_cast<WatchedRun*>(context);
    const uint32_t reports = control.progressReports.load(std::memory_order_acquire);
    if (reports != run->reportsSeen) {
      run->reportsSeen = reports;
      run->monitor->pluginProgress(control.progressDone.load(std::memory_order_relaxed),
                                   control.progressTotal.load(std::memory_order_relaxed), RunMonitor::Clock::now());
    }
    if (!running || control.cancel.load(std::memory_order_acquire)) return;
    const uint32_t abortTests = control.abortTests.load(std::memory_order_acquire);
    const bool tested = abortTests != run->abortTestsSeen;
    run->abortTestsSeen = abortTests;
    if (tested ? run->monitor->pluginTestsAbort() : run->monitor->stopRequested()) {
      control.cancel.store(true, std::memory_order_release);
    }
  }
};

// The library's instance shows what its worker reported last, so that saving a state and the
// selection path's hand-over read it as they read an instance of this process.
void takeScriptingParameters(FilterInstance& instance) {
  const RemoteInstance& remote = *instance.remote;
  instance.hasDescriptor = remote.hasDescriptor();
  instance.descriptor = remote.descriptor();
}

PluginFault faultOf(const RemoteOutcome& outcome) {
  PluginFault fault;
  fault.code = outcome.code;
  fault.address = reinterpret_cast<void*>(static_cast<uintptr_t>(outcome.faultAddress));
  // A 32-bit worker's parameters fit this process's; more than a record holds are dropped.
  for (const unsigned long long parameter : outcome.faultParameters) {
    if (fault.parameterCount == EXCEPTION_MAXIMUM_PARAMETERS) break;
    fault.parameters[fault.parameterCount++] = static_cast<ULONG_PTR>(parameter);
  }
  return fault;
}

}  // namespace

IsolationSettings IsolationSettings::fromEnvironment() {
  IsolationSettings settings;
  wchar_t value[32] = {};
  const DWORD length = GetEnvironmentVariableW(L"FILTERHOST_ISOLATION", value, 32);
  settings.outOfProcess = length > 0 && length < 32 && std::wcscmp(value, L"out-of-process") == 0;
  return settings;
}

namespace isolatedruns {

bool loadInstance(IsolationSettings& settings, LibraryState& library, int catalogIndex, int* instanceId) {
  const CatalogEntry* entry = library.catalog.entryAt(catalogIndex);
  if (entry == nullptr) return false;
  const int addressBits = entry->addressBits;
  // Loading a module with managed code starts the .NET runtime, and where that fails it ends
  // the whole process inside the system's loader, which no guard here catches: such modules,
  // like those of the other address size, run only in a worker.
  if (!runsInWorker(settings, addressBits, entry->managed))
    return library.instances.load(library.catalog, catalogIndex, instanceId);
  auto remote = std::make_shared<RemoteInstance>(workerFor(settings, addressBits), entry->modulePath, entry->entryPoint,
                                                 entry->name, entry->modes);
  return library.instances.loadRemote(library.catalog, catalogIndex, std::move(remote), instanceId);
}

bool run(IsolationSettings& settings, FilterInstance& instance, const char* name, const pixels::ImageView& image,
         const RunColours& colours, HWND owner, RunMonitor* monitor, ErrorReport& report) {
  if (instance.quarantined) {
    report.fail(FilterHostResult::pluginFault,
                "filter '%s' crashed in an earlier run and is not run again until the filters are reloaded", name);
    return false;
  }
  if (RemoteInstance::sectionBytes(image) > RemoteInstance::largestSection) {
    report.fail(FilterHostResult::refusedArgument,
                "filter '%s' runs in a worker process, which takes at most %lld bytes of pixels and mask "
                "(this image has %lld)",
                name, static_cast<long long>(RemoteInstance::largestSection),
                static_cast<long long>(RemoteInstance::sectionBytes(image)));
    return false;
  }
  WatchedRun watched{monitor};
  const RemoteRunWatch watch{WatchedRun::poll, &watched};
  // The dialog is asked for by this run only, as in process.
  const int16_t playInfo = instance.playInfo;
  instance.playInfo = plugInDialogDontDisplay;
  const RemoteOutcome outcome =
      instance.remote->run(image, playInfo, instance.hasDescriptor ? &instance.descriptor : nullptr, colours,
                           dialogOwner(owner), settings.timeoutMs, monitor != nullptr ? &watch : nullptr);
  if (outcome.failure == WorkerFailure::none) takeScriptingParameters(instance);
  if (outcome.failure != WorkerFailure::none) {
    report.fail(FilterHostResult::workerFailed, "filter '%s' failed: %s", name,
                describeWorkerFailure(outcome, settings.timeoutMs).c_str());
    return false;
  }
  switch (outcome.status) {
    case Status::ok: report.succeeded(); return true;
    case Status::pluginError:
      report.pluginError(name, outcome.selector, outcome.pluginError,
                         outcome.errorText.empty() ? nullptr : outcome.errorText.c_str());
      return false;
    case Status::faulted:
      instance.quarantined = true;
      report.remotePluginFault(name, outcome.selector, faultOf(outcome), outcome.faultModule.c_str(),
                               outcome.faultOffset, outcome.pluginFile.c_str());
      return false;
    case Status::modeNotTaken:
      report.fail(FilterHostResult::refusedArgument,
                  "filter '%s' takes no image mode this image can be given in (an RGB image to a "
                  "filter that takes only grey)",
                  name);
      return false;
    case Status::imageTooLarge:
      report.fail(FilterHostResult::imageTooLarge,
                  "filter '%s' cannot take images wider or taller than 32767 pixels "
                  "(it does not use 32-bit coordinates)",
                  name);
      return false;
    case Status::noEntryPoint:
      report.fail(FilterHostResult::notFound, "filter '%s': its module could not be loaded%s", name,
                  catalog::missingImportNote(instance.remote->modulePath()).c_str());
      return false;
    case Status::outOfMemory: report.outOfMemory(); return false;
    case Status::quarantined:
      instance.quarantined = true;
      report.fail(FilterHostResult::pluginFault,
                  "filter '%s' crashed in an earlier run and is not run again until the filters are reloaded", name);
      return false;
    default:
      report.fail(FilterHostResult::refusedArgument, "filter '%s' was refused by its worker process", name);
      return false;
  }
}

RestoreOutcome restore(IsolationSettings& settings, FilterInstance& instance, const unsigned char* bytes, int length,
                       const std::vector<std::byte>* descriptor, parameterblock::Kind kind, HWND owner,
                       PluginFault* fault) {
  const RemoteOutcome outcome =
      instance.remote->restore(bytes, length, descriptor, kind, dialogOwner(owner), settings.timeoutMs);
  if (outcome.failure == WorkerFailure::none) takeScriptingParameters(instance);
  settings.lastFailure =
      outcome.failure != WorkerFailure::none ? describeWorkerFailure(outcome, settings.timeoutMs) : std::string();
  if (outcome.failure != WorkerFailure::none) return RestoreOutcome::failed;
  switch (outcome.status) {
    case Status::ok: return RestoreOutcome::restored;
    case Status::refused: return RestoreOutcome::refused;
    case Status::faulted:
      instance.quarantined = true;
      if (fault != nullptr) *fault = faultOf(outcome);
      return RestoreOutcome::faulted;
    default: return RestoreOutcome::failed;
  }
}

int32_t parameterBlock(const FilterInstance& instance, const unsigned char** bytes) {
  const RemoteInstance& remote = *instance.remote;
  *bytes = remote.parameterBytes().data();
  if (remote.parameterState() < 0) return -1;
  return remote.parameterState() == 0 ? 0 : static_cast<int32_t>(remote.parameterBytes().size());
}

parameterblock::Kind parameterKind(const FilterInstance& instance) { return instance.remote->parameterKind(); }

bool runsInWorker(const IsolationSettings& settings, int addressBits, bool managed) {
  return settings.outOfProcess || managed || addressBits != static_cast<int>(sizeof(void*) * 8);
}

int showAbout(IsolationSettings& settings, Catalog& catalog, int index, HWND owner, ErrorReport& report) {
  const CatalogEntry* entry = catalog.entryAt(index);
  if (entry == nullptr) {
    report.fail(FilterHostResult::refusedArgument, "no filter at catalog index %d", index);
    return aboutFailedNoFilter;
  }
  // Copies: the worker's call pumps this thread's messages, during which the catalog may change.
  const std::string name = entry->name;
  const std::string modulePath = entry->modulePath;
  const std::string entryPoint = entry->entryPoint;
  bool shown = false;
  const RemoteOutcome outcome =
      showAboutInWorker(*workerFor(settings, entry->addressBits), modulePath, entryPoint, dialogOwner(owner), &shown);
  if (outcome.failure != WorkerFailure::none) {
    report.fail(FilterHostResult::workerFailed, "filter '%s' failed: %s", name.c_str(),
                describeWorkerFailure(outcome, 0).c_str());
    return outcome.failure == WorkerFailure::unavailable ? aboutFailedModule : aboutFailedFault;
  }
  switch (outcome.status) {
    case Status::ok:
      catalog.recordAboutBox(modulePath, entryPoint, shown ? AboutBox::present : AboutBox::none);
      report.succeeded();
      return shown ? aboutShown : aboutNone;
    case Status::faulted:
      report.remotePluginFault(name.c_str(), filterSelectorAbout, faultOf(outcome), outcome.faultModule.c_str(),
                               outcome.faultOffset, outcome.pluginFile.c_str());
      return aboutFailedFault;
    default:
      report.fail(FilterHostResult::notFound, "filter '%s': its module could not be loaded", name.c_str());
      return aboutFailedModule;
  }
}

}  // namespace isolatedruns

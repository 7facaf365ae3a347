// Where a host object's filters run: in the library's own process (the default) or in a worker
// process of the module's address size, always a worker for 32-bit modules. The instance table
// holds either a loaded module or a RemoteInstance; these are the operations that tell them apart.
#ifndef FILTERHOST_HOST_ISOLATEDRUNS_H
#define FILTERHOST_HOST_ISOLATEDRUNS_H

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "run/portable/ImageLayout.h"
#include "engine/SelectorDriver.h"

class Catalog;
class ErrorReport;
struct LibraryState;
class RunMonitor;
class WorkerProcess;
struct FilterInstance;

// A host object's isolation setting and the workers it started, one per address size. Copies
// (clone) share the workers.
struct IsolationSettings {
  bool outOfProcess = false;
  DWORD timeoutMs = 0;  // 0: no limit, dialogs wait for the user
  std::shared_ptr<WorkerProcess> worker64;
  std::shared_ptr<WorkerProcess> worker32;
  std::string lastFailure;  // why the last restore's worker gave no answer; "" when it answered

  // The default of a new host object: in process, unless the environment variable
  // FILTERHOST_ISOLATION is "out-of-process" (for administrators, and for running a whole test
  // suite isolated).
  static IsolationSettings fromEnvironment();
};

namespace isolatedruns {

// Appends an instance of the catalog entry, loaded in this process or made remote as settings
// and the module's address size decide. False for an index outside the catalog.
bool loadInstance(IsolationSettings& settings, LibraryState& library, int catalogIndex, int* instanceId);

// Runs a remote instance on the caller's image, in any layout and depth (the worker chooses the
// plug-in's form, converts and blends by the mask as a run here does), and reports the outcome
// on report as an in-process run would, or as workerFailed when the worker crashed, hung or
// exited. The pixels change only when the run completed. A fault in the plug-in quarantines the
// instance, as in process. owner owns the plug-in's dialog in the worker (null: the foreground
// window); monitor, when given, hears the plug-in's progress while the run goes on, and its
// cancel flag and the application's abort callback stop the run.
bool run(IsolationSettings& settings, FilterInstance& instance, const char* name, const pixels::ImageView& image,
         const RunColours& colours, HWND owner, RunMonitor* monitor, ErrorReport& report);

// Gives a remote instance the settings of a saved state (the block, and the descriptor when not
// null), with the outcomes of restoreParameters; a fault in the plug-in fills *fault, a worker
// that gave no answer settings.lastFailure. owner as for run.
RestoreOutcome restore(IsolationSettings& settings, FilterInstance& instance, const unsigned char* bytes, int length,
                       const std::vector<std::byte>* descriptor, parameterblock::Kind kind, HWND owner,
                       PluginFault* fault);

// The parameter block of a remote instance as the worker last reported it: the size (0 for
// none), or -1 when there is nothing that can be saved; *bytes points to the copy.
int32_t parameterBlock(const FilterInstance& instance, const unsigned char** bytes);
// The kind of that block.
parameterblock::Kind parameterKind(const FilterInstance& instance);

// Whether the catalog entry's filters run in a worker under these settings: a module of the other
// address size or with managed code always, one of this size when the host runs its filters out of
// process.
bool runsInWorker(const IsolationSettings& settings, int addressBits, bool managed);

// Shows the About box of catalog entry index in the worker its filter runs in, owned by owner,
// and records in the catalog whether it has one: the About codes of the host's interface, with
// the outcome on report. A plug-in that crashes there takes only the worker with it.
int showAbout(IsolationSettings& settings, Catalog& catalog, int index, HWND owner, ErrorReport& report);

}  // namespace isolatedruns

#endif

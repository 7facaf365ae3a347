// Where a host object's filters run: in the library's own process (the default) or in a worker
// process of the module's address size, always a worker for 32-bit modules and those with managed
// code. The choice is made once, when an instance is loaded: from then on its runner calls it.
#ifndef FILTERHOST_HOST_ISOLATEDRUNS_H
#define FILTERHOST_HOST_ISOLATEDRUNS_H

#include <windows.h>

#include <memory>
#include <string>

class InstanceRunner;
class WorkerRunner;
struct LibraryState;

// A host object's isolation setting and the runners of the workers it started, one per address
// size. Copies (clone) share the workers.
struct IsolationSettings {
  bool outOfProcess = false;
  DWORD timeoutMs = 0;  // 0: no limit, dialogs wait for the user
  std::shared_ptr<WorkerRunner> worker64;
  std::shared_ptr<WorkerRunner> worker32;
  std::string lastFailure;  // why the last restore's worker gave no answer; "" when it answered

  // The default of a new host object: in process, unless the environment variable
  // FILTERHOST_ISOLATION is "out-of-process" (for administrators, and for running a whole test
  // suite isolated).
  static IsolationSettings fromEnvironment();
};

namespace host::isolatedruns {

// Whether the catalog entry's filters run in a worker under these settings: a module of the other
// address size or with managed code always, one of this size when the host runs its filters out of
// process.
bool runsInWorker(const IsolationSettings& settings, int addressBits, bool managed);

// The runner for a module of that address size and code under these settings: this process's,
// or that of the worker of its size (started on its first call).
std::shared_ptr<InstanceRunner> runnerFor(IsolationSettings& settings, int addressBits, bool managed);

// Appends an instance of the catalog entry, loaded in this process or made remote as settings
// and the module's address size decide. False for an index outside the catalog.
bool loadInstance(IsolationSettings& settings, LibraryState& library, int catalogIndex, int* instanceId);

}  // namespace host::isolatedruns

#endif

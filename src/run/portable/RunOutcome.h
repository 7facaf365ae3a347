// What a call to a plug-in came to: a run, a restore or an About box, in the library's process or
// in a worker. The worker sends it back field for field (WorkerMessage.h), and the host reports it
// through one mapping (ErrorReport.h). Portable: the worker messages are read natively too.
#ifndef FILTERHOST_RUN_RUNOUTCOME_H
#define FILTERHOST_RUN_RUNOUTCOME_H

#include <cstdint>
#include <string>
#include <vector>

// The kinds keep their numbers: they are the status field of a worker's reply.
enum class RunKind : int64_t {
  completed = 0,
  malformed = 1,       // a worker's request lacked a field or was not understood
  noInstance = 2,      // an id that names no instance
  noEntryPoint = 3,    // the module did not load, or lacks the entry point
  refusedImage = 4,    // the image was refused before the plug-in was called
  failed = 5,          // it failed without a plug-in error code (a restore with no block made)
  pluginError = 6,     // a selector returned an error (userCanceledErr for a cancel)
  faulted = 7,         // an exception was raised in the plug-in; the instance is now quarantined
  outOfMemory = 9,     // the output copy could not be made
  quarantined = 10,    // the instance crashed before and is never called again
  imageTooLarge = 11,  // a side is above 32767 and the plug-in kept to the int16 coordinates
  modeNotTaken = 12,   // the plug-in declares no mode the image can be given in
  busy = 13,           // another run is in progress
  // The library's own: the worker gave no answer (detail says why), or could not be started.
  workerFailed = 14,
  workerUnavailable = 15,
};

// The code the system's heap raises when it finds itself damaged, and the code a worker reports
// for a damaged heap it caught.
inline constexpr uint32_t heapCorruptionCode = 0xC0000374;

// Where and how the plug-in crashed, as the process it crashed in could tell.
struct FaultDetails {
  uint32_t code = 0;                 // the exception code
  uint64_t address = 0;              // the faulting instruction
  std::vector<uint64_t> parameters;  // the exception's parameters
  std::string module;                // file name of the module at the address; empty when none
  uint64_t offset = 0;               // the address less that module's base
  std::string pluginFile;            // the plug-in's module, when the address lies outside it
};

struct RunOutcome {
  RunKind kind = RunKind::completed;
  int selector = 0;     // pluginError, faulted: the selector
  int pluginError = 0;  // pluginError: the code the plug-in returned
  FaultDetails fault;   // faulted
  // pluginError: the plug-in's own message, one line (empty when it gave none); workerFailed:
  // why the worker gave no answer.
  std::string detail;
  // Set where the outcome is read from a worker's reply: a fault is said to be in the worker.
  bool inWorker = false;

  bool completed() const { return kind == RunKind::completed; }
  static RunOutcome of(RunKind kind) {
    RunOutcome outcome;
    outcome.kind = kind;
    return outcome;
  }
};

#endif

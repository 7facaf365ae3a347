// Drives a plug-in's entry point through the selector sequences of a run and of a restore.
// Every selector call is guarded, so that a plug-in's fault never leaves a run half cleaned up.
#ifndef FILTERHOST_ENGINE_SELECTORDRIVER_H
#define FILTERHOST_ENGINE_SELECTORDRIVER_H

#include "engine/PluginCall.h"
#include "engine/RecordSetup.h"
#include "engine/RunContext.h"

// How a run ended. Only completed changes the caller's pixels.
enum class RunStatus {
  completed,
  refusedImage,  // null pixels, rows or columns outside 1..300000, byteCount not rows x columns x 3
  busy,          // another run is in progress
  noInstance,    // an id outside the table
  noEntryPoint,  // the module did not load, or lacks the entry point
  quarantined,   // the instance crashed before and is never called again
  outOfMemory,   // the output copy could not be made
  imageTooLarge, // a side is above 32767 and the plug-in kept to the int16 coordinates: it was
                 // sent finish after start, and no tile was exchanged; or it dropped the
                 // big-document flag later, and advanceState refused its requests from then on
  pluginError,   // a selector returned an error (userCanceledErr for a cancel)
  faulted,       // an exception was raised in the plug-in; the instance is now quarantined
};

struct RunResult {
  RunStatus status = RunStatus::completed;
  int16_t selector = 0;     // pluginError, faulted: the selector that failed
  int16_t pluginError = 0;  // pluginError: the code it returned
  PluginFault fault;        // faulted: what was raised
};

// Applies instance instanceId to the caller's image, every selector on the plug-in stack inside
// the guard. Only a completed run writes the pixels; every other outcome leaves them untouched:
// an error from any selector (also from continue, once finish has been sent), a mode the host
// cannot serve, or a fault, after which the output copy, the tile buffers and currentRun are
// released and the instance is quarantined. Input tiles are read from pixels; the one output
// copy replaces them only when the run completed, and is kept for the next run of the same size
// (HeldOutput.h). A plug-in that has not set the big-document flag by the end of start while a
// side is above 32767 ends the run as imageTooLarge.
RunResult runFilter(RunContext& context, int instanceId, int rows, int columns, int byteCount,
                    unsigned char* pixels);

// The image checks of a run, for callers that refuse before loading anything.
bool acceptableImage(int rows, int columns, int byteCount, const unsigned char* pixels);

enum class RestoreOutcome {
  restored,  // the block now holds the saved bytes (made by the plug-in, or by the host)
  refused,   // selector 1 reported an error, or there were no saved bytes and no block: nothing copied
  failed,    // no such instance, no entry point, no block could be made, or the plug-in left a
             // block that is not a live handle of the host's suite: nothing copied
  faulted,   // the plug-in raised an exception in selector 1; *fault describes it
};

// Gives the instance a parameter block holding the saved bytes: set-up without an image,
// parameters null, selector 1, and no finish. A block the plug-in made receives at most its own
// size; when it made none and length > 0, the host makes one of length bytes with its handle
// suite. A fault inside the plug-in is caught and reported as faulted (details in *fault when
// fault is not null), and the instance is quarantined.
RestoreOutcome restoreParameters(RunContext& context, int instanceId, const unsigned char* bytes,
                                 int length, PluginFault* fault = nullptr);

#endif

// Drives a plug-in's entry point through the selector sequences of a run and of a restore.
// Every selector call is guarded, so that a plug-in's fault never leaves a run half cleaned up.
#ifndef FILTERHOST_ENGINE_SELECTORDRIVER_H
#define FILTERHOST_ENGINE_SELECTORDRIVER_H

#include "engine/PluginCall.h"
#include "engine/RecordSetup.h"
#include "engine/RunContext.h"

// Applies instance instanceId to the caller's image. True when the run completed and pixels
// hold the output; false with the pixels untouched. Refused before any selector (false): an id
// outside the table, a null entry point, null pixels, rows or columns outside 1..32767, a
// byteCount other than rows x columns x 3. A fault raised inside the plug-in is raised again to
// the caller once the copies, the tile buffers and currentRun have been released.
bool runFilter(RunContext& context, int instanceId, int rows, int columns, int byteCount,
               unsigned char* pixels);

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
// fault is not null); the caller decides what becomes of the instance.
RestoreOutcome restoreParameters(RunContext& context, int instanceId, const unsigned char* bytes,
                                 int length, PluginFault* fault = nullptr);

#endif

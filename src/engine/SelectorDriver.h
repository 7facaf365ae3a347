// Drives a plug-in's entry point through the selector sequences of a run and of a restore.
#ifndef FILTERHOST_ENGINE_SELECTORDRIVER_H
#define FILTERHOST_ENGINE_SELECTORDRIVER_H

#include "engine/RunContext.h"

// Applies instance instanceId to the caller's image. True when the run completed and pixels
// hold the output; false with the pixels untouched. A fault raised inside the plug-in is
// re-raised to the caller after the run has been cleaned up.
bool runFilter(RunContext& context, int instanceId, int rows, int columns, int byteCount,
               unsigned char* pixels);

enum class RestoreOutcome { restored, refused, failed };

// Gives the instance a parameter block holding the saved bytes (selector 1, no finish).
RestoreOutcome restoreParameters(RunContext& context, int instanceId, const unsigned char* bytes,
                                 int length);

// Fills the host's fields of the record of context.instanceId (no image when rows or columns are 0).
void setUpRecord(RunContext& context, int rows, int columns);

#endif

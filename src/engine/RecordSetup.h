// Filling the host's part of an instance's filter record before every run.
// Only the host's own fields are rewritten; whatever the plug-in left elsewhere survives.
#ifndef FILTERHOST_ENGINE_RECORDSETUP_H
#define FILTERHOST_ENGINE_RECORDSETUP_H

#include "run/RunContext.h"

struct FilterInstance;

// Fills the host's fields of instance's record for an image of rows x columns
// (no image when either is 0), and the context's big-document block, which the
// record then points to. The centre pixel is read from context.pixels only when it lies inside
// the context.byteCount bytes of the image; otherwise the record gets the no-image colours.
// Also records rows, columns and planes in the context for the tile exchange's bounds checks.
void setUpRecord(RunContext& context, FilterInstance& instance, int rows, int columns);

#endif

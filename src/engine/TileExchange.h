// Serves the plug-in's tile requests between the run's image copies and the tile buffers.
#ifndef FILTERHOST_ENGINE_TILEEXCHANGE_H
#define FILTERHOST_ENGINE_TILEEXCHANGE_H

#include "interface/PluginTypes.h"

// The record's advanceState: serves the requested input and output tiles, storing the pending
// output tile first when it was a copy.
OSErr advanceState() noexcept;
// Stores the pending output tile when it was a copy (a plane range), once the plug-in is done;
// refuses it, as advanceState would, when the plug-in dropped the 32-bit set on an image that
// needs it.
void storePendingOutput() noexcept;
// The end test of the continue loop: true when inRect and outRect are all zero.
bool tilesFinished();

#endif

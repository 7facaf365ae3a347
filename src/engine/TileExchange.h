// Serves the plug-in's tile requests between the run's image copies and the tile buffers.
#ifndef FILTERHOST_ENGINE_TILEEXCHANGE_H
#define FILTERHOST_ENGINE_TILEEXCHANGE_H

#include "interface/PluginTypes.h"

// The record's advanceState: copies the requested input tile in, stores the pending output tile.
OSErr advanceState() noexcept;
// The end test of the continue loop: true when inRect and outRect are all zero.
bool tilesFinished();

#endif

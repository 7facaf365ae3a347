// The run's one output copy: taken from the copy kept after the last run of the same size (or
// made afresh), or in a worker the room its caller gave for it, in the plug-in's form, its rows
// cleared only as output tiles first reach them; once the run has succeeded it is written into
// the application's rows in their layout.
#ifndef FILTERHOST_ENGINE_OUTPUTCOPY_H
#define FILTERHOST_ENGINE_OUTPUTCOPY_H

#include "run/RunContext.h"

namespace outputcopy {

// Gives context an output copy for an image of rows rows in byteCount bytes, and names pixels
// as the image that input tiles are read from. False, with nothing taken, when memory ran out.
bool take(RunContext& context, int rows, int byteCount, const unsigned char* pixels) noexcept;

// Makes rows top .. bottom - 1 of the copy zero where no output tile has reached them yet, so
// that a tile stored there leaves every byte it does not cover zero, as in a fresh block. A
// kept copy is cleared this way, row by row just before a tile is stored, instead of in a
// whole pass of its own when the run starts.
void clearRows(RunContext& context, int top, int bottom) noexcept;

// Hands the copy back to be kept for the next run of the same size, whatever the run's outcome
// (a copy in its caller's room stays there), and forgets the application's image.
void release(RunContext& context) noexcept;

}  // namespace outputcopy

#endif

// The run's one output copy: taken from the copy kept after the last run of the same size (or
// made afresh), or in a worker the room its caller gave for it, its rows cleared only as output
// tiles first reach them, and delivered to the application's pixels once the run has succeeded.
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

// Copies the output to pixels: each row that an output tile reached, and zero for every other.
void deliver(const RunContext& context, unsigned char* pixels) noexcept;

// Hands the copy back to be kept for the next run of the same size, whatever the run's outcome
// (a copy in its caller's room stays there), and forgets the application's image.
void release(RunContext& context) noexcept;

}  // namespace outputcopy

#endif

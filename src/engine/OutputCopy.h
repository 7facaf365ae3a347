// The run's one output copy, the destination the plug-in's output goes into: taken from the copy
// kept after the last run of the same size (or made afresh), or in a worker the room its caller
// gave for it, in the plug-in's form. It starts as the image, so that every pixel no output tile
// reaches keeps its value, and outData always holds the destination's current pixels; once the
// run has succeeded it is written into the application's rows in their layout.
#ifndef FILTERHOST_ENGINE_OUTPUTCOPY_H
#define FILTERHOST_ENGINE_OUTPUTCOPY_H

#include "run/RunContext.h"

namespace outputcopy {

// Gives context an output copy for an image of rows rows in byteCount bytes, and names pixels
// as the image that input tiles are read from. False, with nothing taken, when memory ran out.
// Its contents are undefined until fill.
bool take(RunContext& context, int rows, int byteCount, const unsigned char* pixels) noexcept;

// Fills the copy before the plug-in first runs: with the image (context.image in context.form)
// when copySource, the rule; otherwise, for a filter case whose property says "don't copy
// source to destination", with zeros, so that what no output tile reaches is 0 in every plane
// (black, and transparent where the plug-in filters transparency), whatever the last run left.
void fill(RunContext& context, bool copySource) noexcept;

// Notes that an output tile covers the area (clipped to the image).
void cover(RunContext& context, const tiles::TileArea& area) noexcept;

// Writes the completed result into the application's rows: all of it when it is the rows' own
// bytes unblended, or when the copy did not start as the image; otherwise only the pixels that
// output tiles covered, converted and blended by the mask when useMask.
void writeResult(RunContext& context, bool useMask) noexcept;

// Hands the copy back to be kept for the next run of the same size, whatever the run's outcome
// (a copy in its caller's room stays there), and forgets the application's image.
void release(RunContext& context) noexcept;

}  // namespace outputcopy

#endif

// The run's one output copy, the destination the plug-in's output goes into: taken from the copy
// kept after the last run of the same size (or made afresh), or in a worker the room its caller
// gave for it, in the plug-in's form. The destination starts as the image: each output tile is
// filled with the image (in the plug-in's form) where no tile reached before, just before it is
// handed out, so outData always holds the destination's current pixels (the image, or what the
// plug-in wrote there earlier), and pixels no tile reaches are never touched. A filter case whose
// property says "don't copy source to destination" starts from zeros instead, and every pixel no
// tile reaches comes out 0 in every plane (black, and transparent where the plug-in filters
// transparency).
#ifndef FILTERHOST_RUN_OUTPUTCOPY_H
#define FILTERHOST_RUN_OUTPUTCOPY_H

#include "run/RunContext.h"

namespace run::outputcopy {

// Gives context an output copy of byteCount bytes for its image. False, with nothing taken, when
// memory ran out.
bool take(RunContext& context, int byteCount) noexcept;

// Says how the destination starts, once the filter case is known: as the image when copySource,
// else as zeros.
void begin(RunContext& context, bool copySource) noexcept;

// Makes the area (clipped to the image) hold the destination's current pixels, filling what no
// output tile covered before; called for each output tile before it is handed out. Rows keep
// one run of covered columns: a gap between two tiles of a row is filled too, and at 8 bits,
// where a pixel's way into the copy and back changes no bit, the whole row.
void cover(RunContext& context, const run::tiles::TileArea& area) noexcept;

// One plane of one row of the destination as it stands, columns left..right-1, at the plug-in's
// depth: the copy where output tiles covered it, else what it starts as (the image, or zero),
// read without covering anything. A tile of a plane range not yet handed back is not in it.
void readDestination(const RunContext& context, int row, int left, int right, int plane, uint8_t* samples) noexcept;

// Writes one plane of one row of the destination, covering and reaching the row's columns first,
// as an output tile there would, so that the other planes hold the destination's pixels and the
// result takes them.
void writeDestination(RunContext& context, int row, int left, int right, int plane, const uint8_t* samples) noexcept;

// Makes the whole copy the destination (a worker's result left in it): beside the columns output
// tiles reached in each row it holds the destination's start again, whatever the plug-in wrote
// there.
void complete(RunContext& context) noexcept;

// Writes the completed result into the application's rows, converted to their layout and blended
// by the mask when useMask: in each row only the columns from the leftmost output tile to the
// rightmost, the rest being the image already, so that a plug-in's writes into the copy beside
// its tiles go nowhere; the whole image when the destination started as zeros.
void writeResult(RunContext& context, bool useMask) noexcept;

// Hands the copy back to be kept for the next run of the same size, whatever the run's outcome
// (a copy in its caller's room stays there), and forgets the application's image.
void release(RunContext& context) noexcept;

}  // namespace run::outputcopy

#endif

// The output copy of a run, kept after it for the next run of the same size, so that a reapply
// does not pay again for the first touch of every page of a fresh image-sized block.
#ifndef FILTERHOST_RUN_HELDOUTPUT_H
#define FILTERHOST_RUN_HELDOUTPUT_H

#include <cstddef>
#include <cstdint>

namespace run::heldoutput {

// A block of size bytes for a run: the held block as the last run left it when it has that
// size (*zeroed false); otherwise the held block is released first and a fresh, zero-filled one
// made (*zeroed true). Null when no memory; the caller owns the block until it hands it to keep.
uint8_t* take(size_t size, bool* zeroed) noexcept;

// Holds block (of size bytes, from take) for the next run on behalf of owner, the host object
// of the run. At most one block is held in the process: the one held before is released.
void keep(uint8_t* block, size_t size, const void* owner) noexcept;

// Releases the held block, whoever holds it (unloadFilters, an explicit trim).
void releaseAll() noexcept;
// Releases the held block when owner holds it (a host object being destroyed).
void releaseOwnedBy(const void* owner) noexcept;
// The bytes held now; 0 when nothing is.
size_t heldBytes() noexcept;

}  // namespace run::heldoutput

#endif

// One held block for the whole process: runs are one at a time, so the copy of the last run is
// the only one worth keeping, and it is handed to whichever host runs next at that size.
#include "run/HeldOutput.h"

#include <windows.h>

namespace run::heldoutput {
namespace {

struct Held {
  uint8_t* block = nullptr;
  size_t size = 0;
  const void* owner = nullptr;
};
Held held;

void release(Held& slot) noexcept {
  if (slot.block != nullptr) LocalFree(slot.block);
  slot = Held{};
}

}  // namespace

uint8_t* take(size_t size, bool* zeroed) noexcept {
  if (held.block != nullptr && held.size == size) {
    uint8_t* block = held.block;
    held = Held{};
    *zeroed = false;
    return block;
  }
  // A block of another size goes before the new one is made, so that a run never holds two.
  release(held);
  *zeroed = true;
  return static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, size));
}

void keep(uint8_t* block, size_t size, const void* owner) noexcept {
  if (block == held.block) return;
  release(held);
  held = Held{block, size, owner};
}

void releaseAll() noexcept { release(held); }

void releaseOwnedBy(const void* owner) noexcept {
  if (held.block != nullptr && held.owner == owner) release(held);
}

size_t heldBytes() noexcept { return held.block != nullptr ? held.size : 0; }

}  // namespace run::heldoutput

// The output copy's rows: a flag per row says whether the row holds what the run stored there
// (zero beside it) or whatever the last run of the same size left.
#include "engine/OutputCopy.h"

#include <cstring>
#include <new>

#include "engine/HeldOutput.h"

namespace outputcopy {
namespace {

// Bytes per row, from the sizes take stored: 6000 bytes in 20 rows give 300. Without rows it is 0,
// which avoids a division by zero.
size_t rowLength(const RunContext& context) {
  return context.copyRows > 0 ? static_cast<size_t>(context.byteCount) / static_cast<size_t>(context.copyRows) : 0;
}

}  // namespace

// On false the context is unchanged. On true, release must follow to hand the block on and free
// the flags.
bool take(RunContext& context, int rows, int byteCount, const unsigned char* pixels) noexcept {
  if (rows < 1 || byteCount < rows) return false;
  bool zeroed = false;
  // The context's own room is preferred when large enough. Its contents are unknown, so zeroed
  // stays false.
  const bool inRoom = context.outputRoom != nullptr && context.outputRoomBytes >= byteCount;
  uint8_t* block = inRoom ? context.outputRoom : heldoutput::take(static_cast<size_t>(byteCount), &zeroed);
  if (block == nullptr) return false;
  auto* cleared = new (std::nothrow) uint8_t[static_cast<size_t>(rows)];
  if (cleared == nullptr) {
    if (!inRoom) heldoutput::keep(block, static_cast<size_t>(byteCount), context.owner);
    return false;
  }
  // Rows of a fresh block are already zero, so clearRows skips them.
  std::memset(cleared, zeroed ? 1 : 0, static_cast<size_t>(rows));
  context.outputCopy = block;
  context.rowCleared = cleared;
  context.copyRows = rows;
  context.byteCount = byteCount;
  context.pixels = pixels;
  return true;
}

// Call before the run stores in rows top to bottom - 1: the first call wipes a stale row, later
// ones leave it alone. With 20 rows, -3 to 5 clears 0 to 4.
void clearRows(RunContext& context, int top, int bottom) noexcept {
  if (context.outputCopy == nullptr || context.rowCleared == nullptr) return;
  if (top < 0) top = 0;
  if (bottom > context.copyRows) bottom = context.copyRows;
  const size_t length = rowLength(context);
  for (int y = top; y < bottom; ++y) {
    if (context.rowCleared[y]) continue;
    std::memset(context.outputCopy + static_cast<size_t>(y) * length, 0, length);
    context.rowCleared[y] = 1;
  }
}

void release(RunContext& context) noexcept {
  // The context's room is not handed to keep, which would later free it.
  if (context.outputCopy != nullptr && context.outputCopy != context.outputRoom) {
    heldoutput::keep(context.outputCopy, static_cast<size_t>(context.byteCount), context.owner);
  }
  delete[] context.rowCleared;
  context.outputCopy = nullptr;
  context.rowCleared = nullptr;
  context.copyRows = 0;
  context.pixels = nullptr;
  // Reset only after keep has used it as the block's size.
  context.byteCount = 0;
}

}  // namespace outputcopy

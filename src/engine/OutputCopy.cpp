// The output copy: taken from the copy kept after the last run of the same size, or made, then
// filled with the image in the plug-in's form before the plug-in first runs.
#include "engine/OutputCopy.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/HeldOutput.h"
#include "run/PixelConversion.h"

namespace outputcopy {
namespace {

// Bytes per row, from the sizes take stored: 6000 bytes in 20 rows give 300. Without rows it is 0,
// which avoids a division by zero.
size_t rowLength(const RunContext& context) {
  return context.copyRows > 0 ? static_cast<size_t>(context.byteCount) / static_cast<size_t>(context.copyRows) : 0;
}

}  // namespace

bool take(RunContext& context, int rows, int byteCount, const unsigned char* pixels) noexcept {
  if (rows < 1 || byteCount < rows) return false;
  bool zeroed = false;
  const bool inRoom = context.outputRoom != nullptr && context.outputRoomBytes >= byteCount;
  uint8_t* block = inRoom ? context.outputRoom : heldoutput::take(static_cast<size_t>(byteCount), &zeroed);
  if (block == nullptr) return false;
  auto* covered = new (std::nothrow) RunContext::CoveredColumns[static_cast<size_t>(rows)]();
  if (covered == nullptr) {
    if (!inRoom) heldoutput::keep(block, static_cast<size_t>(byteCount), context.owner);
    return false;
  }
  context.covered = covered;
  context.outputCopy = block;
  context.copyZeroed = zeroed;
  context.copyRows = rows;
  context.byteCount = byteCount;
  context.pixels = pixels;
  return true;
}

void fill(RunContext& context, bool copySource) noexcept {
  if (context.outputCopy == nullptr) return;
  if (!copySource) {
    if (!context.copyZeroed) std::memset(context.outputCopy, 0, static_cast<size_t>(context.byteCount));
    context.copyZeroed = true;
    return;
  }
  // In bands, so that in a worker the copy follows the rows as the library brings them in.
  const size_t length = rowLength(context);
  const int rows = context.copyRows;
  const int band = static_cast<int>(std::clamp<size_t>((size_t{256} << 10) / std::max<size_t>(1, length), 1, static_cast<size_t>(rows)));
  const int lastPlane = context.form.planes() - 1;
  for (int top = 0; top < rows; top += band) {
    const int bottom = std::min(rows, top + band);
    context.awaitRows(bottom);
    pixels::readArea(context.image, context.form, {top, 0, bottom, context.image.width, 0, lastPlane},
                     context.outputCopy + length * static_cast<size_t>(top), static_cast<int64_t>(length));
  }
  context.copyZeroed = false;
}

void cover(RunContext& context, const tiles::TileArea& area) noexcept {
  if (context.covered == nullptr || area.empty()) return;
  for (int y = area.top; y < area.bottom && y < context.copyRows; ++y) {
    RunContext::CoveredColumns& row = context.covered[y];
    if (row.left == row.right) {
      row = {area.left, area.right};
    } else {
      row.left = std::min(row.left, area.left);
      row.right = std::max(row.right, area.right);
    }
  }
}

void writeResult(RunContext& context, bool useMask) noexcept {
  const pixels::ImageView& image = context.image;
  const pixels::PluginForm& form = context.form;
  const size_t length = rowLength(context);
  const int lastPlane = form.planes() - 1;
  const bool whole = context.copyZeroed || context.covered == nullptr ||
                     (!useMask && pixels::readableInPlace(image, form));
  if (whole) {
    pixels::writeArea(image, form, {0, 0, image.height, image.width, 0, lastPlane}, context.outputCopy,
                      static_cast<int64_t>(length), useMask);
    return;
  }
  const auto pixelBytes = static_cast<size_t>(form.bytesPerPixel());
  for (int y = 0; y < image.height; ++y) {
    const RunContext::CoveredColumns row = context.covered[y];
    if (row.left == row.right) continue;
    pixels::writeArea(image, form, {y, row.left, y + 1, row.right, 0, lastPlane},
                      context.outputCopy + length * static_cast<size_t>(y) + pixelBytes * static_cast<size_t>(row.left),
                      static_cast<int64_t>(length), useMask);
  }
}

void release(RunContext& context) noexcept {
  delete[] context.covered;
  context.covered = nullptr;
  if (context.outputCopy != nullptr && context.outputCopy != context.outputRoom) {
    heldoutput::keep(context.outputCopy, static_cast<size_t>(context.byteCount), context.owner);
  }
  context.outputCopy = nullptr;
  context.copyRows = 0;
  context.pixels = nullptr;
  context.byteCount = 0;
}

}  // namespace outputcopy

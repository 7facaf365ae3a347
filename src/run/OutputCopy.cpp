// The output copy: taken from the copy kept after the last run of the same size, or made, and
// filled with the image (or zeros) only where output tiles reach it, just before each is handed
// out, so that a run pays for no pass of its own over the copy and what no tile reaches is never
// touched.
#include "run/OutputCopy.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "run/HeldOutput.h"
#include "run/portable/PixelConversion.h"

namespace run::outputcopy {
namespace {

using Columns = RunContext::CoveredColumns;

size_t rowLength(const RunContext& context) {
  return context.outputCopy != nullptr && context.image.height > 0
             ? static_cast<size_t>(context.byteCount) / static_cast<size_t>(context.image.height)
             : 0;
}

uint8_t* copyAt(const RunContext& context, int y, int x) {
  return context.outputCopy + rowLength(context) * static_cast<size_t>(y) +
         static_cast<size_t>(context.form.bytesPerPixel()) * static_cast<size_t>(x);
}

// Rows top..bottom-1, columns left..right-1 of the copy as the destination starts: the image in
// the plug-in's form, or zero.
void fillArea(const RunContext& context, int top, int bottom, int left, int right) {
  if (top >= bottom || left >= right) return;
  const size_t length = rowLength(context);
  if (!context.copySource) {
    const size_t span = static_cast<size_t>(right - left) * static_cast<size_t>(context.form.bytesPerPixel());
    for (int y = top; y < bottom; ++y) std::memset(copyAt(context, y, left), 0, span);
    return;
  }
  const run::tiles::TileArea& converted = context.convertedInput;
  if (!converted.empty() && converted.top <= top && converted.bottom >= bottom && converted.left <= left &&
      converted.right >= right) {
    const auto pixelBytes = static_cast<size_t>(context.form.bytesPerPixel());
    const size_t tileRow = static_cast<size_t>(converted.right - converted.left) * pixelBytes;
    const size_t span = static_cast<size_t>(right - left) * pixelBytes;
    for (int y = top; y < bottom; ++y)
      std::memcpy(copyAt(context, y, left),
                  context.inBuffer + tileRow * static_cast<size_t>(y - converted.top) +
                      pixelBytes * static_cast<size_t>(left - converted.left),
                  span);
    return;
  }
  context.awaitRows(bottom);
  run::pixels::readArea(context.image, context.form, {top, left, bottom, right, 0, context.form.planes() - 1},
                        copyAt(context, top, left), static_cast<int64_t>(length));
}

// The first row from y on, up to limit, whose columns in rows differ from row y's.
int endOfAlikeRows(const Columns* rows, int y, int limit) {
  const Columns row = rows[y];
  int end = y + 1;
  while (end < limit && rows[end].left == row.left && rows[end].right == row.right) ++end;
  return end;
}
int endOfAlikeRows(const RunContext& context, int y, int limit) { return endOfAlikeRows(context.covered, y, limit); }

// Widens the reached columns of rows top..bottom-1 to left..right-1.
void reachRows(RunContext& context, int top, int bottom, int left, int right) {
  for (int y = top; y < bottom; ++y) {
    Columns& row = context.reached[y];
    if (row.left == row.right) {
      row = {left, right};
    } else {
      row.left = std::min(row.left, left);
      row.right = std::max(row.right, right);
    }
  }
}

// Widens row y's covered columns to left..right-1, filling what it adds (also a gap between the
// old columns and the new ones, so that the covered columns stay one run).
Columns widened(const RunContext& context, int y, int rows, Columns row, int left, int right) {
  if (row.left == row.right) {
    fillArea(context, y, y + rows, left, right);
    return {left, right};
  }
  if (left < row.left) fillArea(context, y, y + rows, left, row.left);
  if (right > row.right) fillArea(context, y, y + rows, row.right, right);
  return {std::min(row.left, left), std::max(row.right, right)};
}

// Writes the pending reach into the rows.
void flushReach(RunContext& context) {
  const run::tiles::TileArea& pending = context.pendingReach;
  if (!pending.empty()) reachRows(context, pending.top, pending.bottom, pending.left, pending.right);
  context.pendingReach = {};
}

// Notes the tile's columns as reached: kept pending while tiles keep to the same rows.
void reach(RunContext& context, const run::tiles::TileArea& tile) {
  run::tiles::TileArea& pending = context.pendingReach;
  if (!pending.empty() && pending.top == tile.top && pending.bottom == tile.bottom) {
    pending.left = std::min(pending.left, tile.left);
    pending.right = std::max(pending.right, tile.right);
    return;
  }
  flushReach(context);
  pending = tile;
}

bool inside(const run::tiles::TileArea& area, const run::tiles::TileArea& band) {
  return !band.empty() && area.top >= band.top && area.bottom <= band.bottom && area.left >= band.left &&
         area.right <= band.right;
}

}  // namespace

bool take(RunContext& context, int byteCount) noexcept {
  const int rows = context.image.height;
  if (rows < 1 || byteCount < rows) return false;
  bool zeroed = false;
  const bool inRoom = context.outputRoom != nullptr && context.outputRoomBytes >= byteCount;
  uint8_t* block = inRoom ? context.outputRoom : run::heldoutput::take(static_cast<size_t>(byteCount), &zeroed);
  if (block == nullptr) return false;
  auto* covered = new (std::nothrow) Columns[2 * static_cast<size_t>(rows)]();
  if (covered == nullptr) {
    if (!inRoom) run::heldoutput::keep(block, static_cast<size_t>(byteCount), context.owner);
    return false;
  }
  context.covered = covered;
  context.reached = covered + rows;
  context.outputCopy = block;
  context.byteCount = byteCount;
  context.copySource = true;
  return true;
}

void begin(RunContext& context, bool copySource) noexcept { context.copySource = copySource; }

void cover(RunContext& context, const run::tiles::TileArea& requested) noexcept {
  if (context.covered == nullptr || requested.empty() || requested.bottom > context.image.height) return;
  // Where the image and the copy hold 8-bit samples, a pixel comes back from the copy exactly as
  // it went in (in every layout, and through a mask's blend), so whole rows are filled: one
  // stretch of memory a row band instead of a strided one a tile.
  reach(context, requested);
  run::tiles::TileArea area = requested;
  if (context.image.bitsPerChannel == 8 && context.form.depth == 8) {
    area.left = 0;
    area.right = context.image.width;
  }
  if (inside(area, context.coveredBand)) return;
  // Rows whose covered columns are alike are filled together: a strip or a row of tiles is one
  // area, not one read a row.
  for (int y = area.top; y < area.bottom;) {
    const Columns row = context.covered[y];
    const int end = endOfAlikeRows(context, y, area.bottom);
    if (row.left > area.left || row.right < area.right || row.left == row.right) {
      const Columns now = widened(context, y, end - y, row, area.left, area.right);
      for (int r = y; r < end; ++r) context.covered[r] = now;
    }
    y = end;
  }
  // Every row of the area now covers its columns at least: the next tile within them needs no walk.
  context.coveredBand = area;
}

void readDestination(const RunContext& context, int row, int left, int right, int plane, uint8_t* samples) noexcept {
  const int sample = context.form.bytesPerSample();
  const auto span = static_cast<size_t>(right - left) * static_cast<size_t>(sample);
  if (context.copySource) {
    context.awaitRows(row + 1);
    run::pixels::readArea(context.image, context.form, {row, left, row + 1, right, plane, plane}, samples,
                          static_cast<int64_t>(span));
  } else {
    std::memset(samples, 0, span);
  }
  if (context.covered == nullptr) return;
  const Columns covered = context.covered[row];
  const int from = std::max(left, covered.left), to = std::min(right, covered.right);
  for (int x = from; x < to; ++x)
    std::memcpy(samples + static_cast<size_t>(x - left) * static_cast<size_t>(sample),
                copyAt(context, row, x) + static_cast<size_t>(plane) * static_cast<size_t>(sample),
                static_cast<size_t>(sample));
}

void writeDestination(RunContext& context, int row, int left, int right, int plane, const uint8_t* samples) noexcept {
  cover(context, {row, left, row + 1, right, 0, context.form.planes() - 1});
  const int sample = context.form.bytesPerSample();
  for (int x = left; x < right; ++x)
    std::memcpy(copyAt(context, row, x) + static_cast<size_t>(plane) * static_cast<size_t>(sample),
                samples + static_cast<size_t>(x - left) * static_cast<size_t>(sample), static_cast<size_t>(sample));
}

void complete(RunContext& context) noexcept {
  if (context.covered == nullptr) return;
  flushReach(context);
  // Beside the reached columns the copy is made the destination's start again, also where a fill
  // reached before: a plug-in may have written there.
  const int width = context.image.width;
  for (int y = 0; y < context.image.height;) {
    const Columns row = context.reached[y];
    const int end = endOfAlikeRows(context.reached, y, context.image.height);
    if (row.left == row.right) {
      fillArea(context, y, end, 0, width);
    } else {
      fillArea(context, y, end, 0, row.left);
      fillArea(context, y, end, row.right, width);
    }
    y = end;
  }
}

void writeResult(RunContext& context, bool useMask) noexcept {
  const run::pixels::ImageView& image = context.image;
  const run::pixels::PluginForm& form = context.form;
  const auto length = static_cast<int64_t>(rowLength(context));
  const int lastPlane = form.planes() - 1;
  if (!context.copySource || context.covered == nullptr) {
    complete(context);
    run::pixels::writeArea(image, form, {0, 0, image.height, image.width, 0, lastPlane}, context.outputCopy, length,
                           useMask);
    return;
  }
  flushReach(context);
  // What no tile reached is the image already. Rows reached alike go back together.
  for (int y = 0; y < image.height;) {
    const Columns row = context.reached[y];
    const int end = endOfAlikeRows(context.reached, y, image.height);
    if (row.left != row.right)
      run::pixels::writeArea(image, form, {y, row.left, end, row.right, 0, lastPlane}, copyAt(context, y, row.left),
                             length, useMask);
    y = end;
  }
}

void release(RunContext& context) noexcept {
  delete[] context.covered;
  context.covered = nullptr;
  context.reached = nullptr;
  if (context.outputCopy != nullptr && context.outputCopy != context.outputRoom) {
    run::heldoutput::keep(context.outputCopy, static_cast<size_t>(context.byteCount), context.owner);
  }
  context.outputCopy = nullptr;
  context.pendingReach = {};
  context.coveredBand = {};
  context.byteCount = 0;
}

}  // namespace run::outputcopy

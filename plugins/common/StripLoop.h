// The usual way a filter walks the image: it asks for one horizontal strip at a time through
// inRect/outRect, and the host serves each strip (advanceState) before each continue call.
// When the host offers the 32-bit coordinate block (bigDocumentData), the filter takes it up
// in start and makes its requests there, so that it also runs on images wider or taller than
// the 32767 pixels the record's int16 rectangles can name.
#ifndef FILTERHOST_PLUGINS_STRIPLOOP_H
#define FILTERHOST_PLUGINS_STRIPLOOP_H

#include <algorithm>
#include <cstdint>

#include "PluginBasics.h"

namespace sample {

// Rows per strip: small tiles keep the host's buffers small; any height works.
constexpr int32_t stripRows = 64;

// True once start has switched this run to the 32-bit rectangles.
inline bool uses32BitCoordinates(const FilterRecord* record) {
  return record->bigDocumentData != nullptr && record->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

// The image and the last output request, in whichever set the run uses.
inline VRect filterArea(const FilterRecord* record) {
  if (uses32BitCoordinates(record)) return record->bigDocumentData->filterRect32;
  const Rect& r = record->filterRect;
  return VRect{r.top, r.left, r.bottom, r.right};
}
inline VRect outputArea(const FilterRecord* record) {
  if (uses32BitCoordinates(record)) return record->bigDocumentData->outRect32;
  const Rect& r = record->outRect;
  return VRect{r.top, r.left, r.bottom, r.right};
}

// The same rectangle for reading and writing, all three planes.
inline void request(FilterRecord* record, const VRect& area) {
  if (uses32BitCoordinates(record)) {
    record->bigDocumentData->inRect32 = area;
    record->bigDocumentData->outRect32 = area;
  } else {
    record->inRect = Rect{static_cast<int16_t>(area.top), static_cast<int16_t>(area.left),
                          static_cast<int16_t>(area.bottom), static_cast<int16_t>(area.right)};
    record->outRect = record->inRect;
  }
  record->inLoPlane = record->outLoPlane = 0;
  record->inHiPlane = record->outHiPlane = 2;
}

// Asks for the strip that starts at row top. The host answers with inData/outData before the
// next continue call.
inline void requestStrip(FilterRecord* record, int32_t top) {
  const VRect whole = filterArea(record);
  request(record, VRect{top, whole.left, std::min(top + stripRows, whole.bottom), whole.right});
}

// All-zero rectangles tell the host that the plug-in wants nothing more: the continue loop
// ends, and one last advanceState stores the strip written in the final continue call.
inline void requestNothing(FilterRecord* record) { request(record, VRect{0, 0, 0, 0}); }

// Start selector: take up the 32-bit rectangles when offered, ask for the first strip and
// return; the host does the rest.
inline void startStrips(FilterRecord* record) {
  if (record->bigDocumentData != nullptr) record->bigDocumentData->PluginUsing32BitCoordinates = 1;
  const VRect whole = filterArea(record);
  if (whole.bottom <= whole.top || whole.right <= whole.left) {
    requestNothing(record);
    return;
  }
  requestStrip(record, whole.top);
}

// Continue selector: inData holds the strip asked for last, outData is where its result goes.
// Tile rows lie inRowBytes and outRowBytes apart, the stride of the rows the host keeps them in,
// at least (right - left) x planes bytes; pixel is called as pixel(in, out) with three bytes each. Then the next strip
// is requested.
template <typename PixelFunction>
int16_t continueStrips(FilterRecord* record, PixelFunction pixel) {
  if (cancelRequested(record)) return userCanceledErr;
  const VRect strip = outputArea(record);
  const int32_t width = strip.right - strip.left;
  const auto* in = static_cast<const uint8_t*>(record->inData);
  auto* out = static_cast<uint8_t*>(record->outData);
  if (in == nullptr || out == nullptr) return filterBadModeErr;
  for (int32_t row = 0; row < strip.bottom - strip.top; ++row) {
    const uint8_t* source = in + static_cast<intptr_t>(row) * record->inRowBytes;
    uint8_t* target = out + static_cast<intptr_t>(row) * record->outRowBytes;
    for (int32_t column = 0; column < width; ++column) {
      pixel(source + static_cast<intptr_t>(column) * 3, target + static_cast<intptr_t>(column) * 3);
    }
  }
  const VRect whole = filterArea(record);
  reportProgress(record, strip.bottom - whole.top, whole.bottom - whole.top);
  if (strip.bottom < whole.bottom) {
    requestStrip(record, strip.bottom);
  } else {
    requestNothing(record);
  }
  return noErr;
}

}  // namespace sample

#endif

// The usual way a filter walks the image: it asks for one horizontal strip at a time through
// inRect/outRect, and the host serves each strip (advanceState) before each continue call.
#ifndef FILTERHOST_PLUGINS_STRIPLOOP_H
#define FILTERHOST_PLUGINS_STRIPLOOP_H

#include <algorithm>
#include <cstdint>

#include "PluginBasics.h"

namespace sample {

// Rows per strip: small tiles keep the host's buffers small; any height works.
constexpr int16_t stripRows = 64;

// Asks for the strip that starts at row top: the same rectangle for reading and writing, all
// three planes. The host answers with inData/outData before the next continue call.
inline void requestStrip(FilterRecord* record, int16_t top) {
  const Rect& whole = record->filterRect;
  const int16_t bottom = static_cast<int16_t>(std::min<int>(top + stripRows, whole.bottom));
  record->inRect = Rect{top, whole.left, bottom, whole.right};
  record->outRect = record->inRect;
  record->inLoPlane = record->outLoPlane = 0;
  record->inHiPlane = record->outHiPlane = 2;
}

// All-zero rectangles tell the host that the plug-in wants nothing more: the continue loop
// ends, and one last advanceState stores the strip written in the final continue call.
inline void requestNothing(FilterRecord* record) {
  record->inRect = Rect{0, 0, 0, 0};
  record->outRect = Rect{0, 0, 0, 0};
}

// Start selector: ask for the first strip and return; the host does the rest.
inline void startStrips(FilterRecord* record) {
  if (imageIsEmpty(record)) {
    requestNothing(record);
    return;
  }
  requestStrip(record, record->filterRect.top);
}

// Continue selector: inData holds the strip asked for last, outData is where its result goes.
// Each tile row is (right - left) x planes bytes long, as inRowBytes and outRowBytes say;
// pixel is called as pixel(in, out) with three bytes each. Then the next strip is requested.
template <typename PixelFunction>
int16_t continueStrips(FilterRecord* record, PixelFunction pixel) {
  if (cancelRequested(record)) return userCanceledErr;
  const Rect strip = record->outRect;
  const int width = strip.right - strip.left;
  const auto* in = static_cast<const uint8_t*>(record->inData);
  auto* out = static_cast<uint8_t*>(record->outData);
  if (in == nullptr || out == nullptr) return filterBadModeErr;
  for (int row = 0; row < strip.bottom - strip.top; ++row) {
    const uint8_t* source = in + static_cast<intptr_t>(row) * record->inRowBytes;
    uint8_t* target = out + static_cast<intptr_t>(row) * record->outRowBytes;
    for (int column = 0; column < width; ++column) pixel(source + column * 3, target + column * 3);
  }
  const Rect& whole = record->filterRect;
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

// Greyscale: shows the other way to fetch tiles. During start the filter requests each strip and
// calls the record's advanceState itself, then leaves both rectangles zero for the host.
#include <algorithm>

#include "../common/PluginBasics.h"

namespace {

constexpr int16_t stripRows = 32;

// Rec. 601 luma weights in 1/1024ths: what people expect a colour image to look like in grey.
uint8_t luma(const uint8_t* rgb) {
  return static_cast<uint8_t>((306 * rgb[0] + 601 * rgb[1] + 117 * rgb[2] + 512) >> 10);
}

int16_t filterWholeImage(FilterRecord* record) {
  const Rect whole = record->filterRect;
  for (int top = whole.top; top < whole.bottom; top += stripRows) {
    if (sample::cancelRequested(record)) return userCanceledErr;
    const auto bottom = static_cast<int16_t>(std::min<int>(top + stripRows, whole.bottom));
    record->inRect = Rect{static_cast<int16_t>(top), whole.left, bottom, whole.right};
    record->outRect = record->inRect;
    record->inLoPlane = record->outLoPlane = 0;
    record->inHiPlane = record->outHiPlane = 2;
    // advanceState stores the strip written after the previous call, then serves this request.
    const OSErr served = record->advanceState();
    if (served != noErr) return served;
    const auto* in = static_cast<const uint8_t*>(record->inData);
    auto* out = static_cast<uint8_t*>(record->outData);
    if (in == nullptr || out == nullptr) return filterBadModeErr;
    const int width = whole.right - whole.left;
    for (int row = 0; row < bottom - top; ++row) {
      const uint8_t* source = in + static_cast<intptr_t>(row) * record->inRowBytes;
      uint8_t* target = out + static_cast<intptr_t>(row) * record->outRowBytes;
      for (int column = 0; column < width; ++column) {
        const uint8_t grey = luma(source + column * 3);
        target[column * 3] = target[column * 3 + 1] = target[column * 3 + 2] = grey;
      }
    }
    sample::reportProgress(record, bottom - whole.top, whole.bottom - whole.top);
  }
  // The last strip is still in outData: the host stores it with its own advanceState after
  // the continue call, because both rectangles are left zero here.
  record->inRect = Rect{0, 0, 0, 0};
  record->outRect = Rect{0, 0, 0, 0};
  return noErr;
}

}  // namespace

SAMPLE_PLUGIN_ENTRY(PluginMain) {
  (void)data;
  if (result == nullptr) return;
  if (!sample::recordUsable(record)) {
    *result = filterBadModeErr;
    return;
  }
  *result = selector == filterSelectorStart ? filterWholeImage(record) : noErr;
}

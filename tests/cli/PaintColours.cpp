// A filter that paints its colours: the top half of the image in the record's foreColor, the
// bottom half in its backColor, in one tile, so that an output file shows both.
#include <cstring>

#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void PluginMain(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) {
  *result = noErr;
  if (selector == filterSelectorStart) {
    record->inRect = record->outRect = record->filterRect;
    record->inLoPlane = record->outLoPlane = 0;
    record->inHiPlane = record->outHiPlane = 2;
    return;
  }
  if (selector != filterSelectorContinue) return;
  auto* out = static_cast<uint8_t*>(record->outData);
  if (out != nullptr) {
    const int rows = record->outRect.bottom - record->outRect.top;
    const int columns = record->outRect.right - record->outRect.left;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* colour = y < rows / 2 ? record->foreColor : record->backColor;
      for (int x = 0; x < columns; ++x) std::memcpy(out + y * record->outRowBytes + x * 3, colour, 3);
    }
  }
  record->inRect = record->outRect = Rect{0, 0, 0, 0};
}

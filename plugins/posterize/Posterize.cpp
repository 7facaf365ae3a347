// Posterize: every plane it is given to four levels, at 8 or 16 bits, the transparency plane of
// an RGBA image too. It shows what a filter does for more than 8-bit RGB: its property list
// declares the modes ('mode') and that it filters transparency ('fici'), and it reads the mode,
// the depth and the number of planes from the record instead of assuming 8-bit RGB.
#include <cstring>

#include "../common/PluginBasics.h"
#include "../common/StripLoop.h"

namespace {

constexpr int16_t modeRGB48 = 11;  // 16-bit RGB: samples 0..32768, two bytes each
constexpr int levels = 4;

// RGB at 8 or 16 bits, three colour planes and perhaps the transparency plane (filterCase 4 or
// 5: inLayerPlanes 3, inTransparencyMask 1, planes 4).
bool recordUsable(const FilterRecord* record) {
  if (record == nullptr || record->advanceState == nullptr) return false;
  const bool eightBit = record->imageMode == plugInModeRGBColor && record->depth == 8;
  const bool sixteenBit = record->imageMode == modeRGB48 && record->depth == 16;
  return (eightBit || sixteenBit) && (record->planes == 3 || record->planes == 4);
}

// The nearest of the levels, spread evenly over 0..top (255, or 32768 at 16 bits).
int posterize(int value, int top) {
  const int level = (value * (levels - 1) + top / 2) / top;
  return (level * top + (levels - 1) / 2) / (levels - 1);
}

// Asks for the strip at row top with every plane: the colour planes and, when given, alpha.
void requestStrip(FilterRecord* record, int32_t top) {
  sample::requestStrip(record, top);
  record->inHiPlane = record->outHiPlane = static_cast<int16_t>(record->planes - 1);
}

void start(FilterRecord* record) {
  if (record->bigDocumentData != nullptr) record->bigDocumentData->PluginUsing32BitCoordinates = 1;
  const VRect whole = sample::filterArea(record);
  if (whole.bottom <= whole.top || whole.right <= whole.left) {
    sample::requestNothing(record);
    return;
  }
  requestStrip(record, whole.top);
}

// inData holds the strip asked for last: rows of (right - left) x planes samples, one byte each
// at 8 bits and two (native order) at 16.
int16_t filterStrip(FilterRecord* record) {
  if (sample::cancelRequested(record)) return userCanceledErr;
  const auto* in = static_cast<const uint8_t*>(record->inData);
  auto* out = static_cast<uint8_t*>(record->outData);
  if (in == nullptr || out == nullptr) return filterBadModeErr;
  const VRect strip = sample::outputArea(record);
  const int32_t samples = (strip.right - strip.left) * record->planes;
  const bool sixteenBit = record->depth == 16;
  for (int32_t row = 0; row < strip.bottom - strip.top; ++row) {
    const uint8_t* source = in + static_cast<intptr_t>(row) * record->inRowBytes;
    uint8_t* target = out + static_cast<intptr_t>(row) * record->outRowBytes;
    for (int32_t i = 0; i < samples; ++i) {
      if (sixteenBit) {
        uint16_t value;
        std::memcpy(&value, source + 2 * i, 2);
        value = static_cast<uint16_t>(posterize(value, 32768));
        std::memcpy(target + 2 * i, &value, 2);
      } else {
        target[i] = static_cast<uint8_t>(posterize(source[i], 255));
      }
    }
  }
  const VRect whole = sample::filterArea(record);
  sample::reportProgress(record, strip.bottom - whole.top, whole.bottom - whole.top);
  if (strip.bottom < whole.bottom) {
    requestStrip(record, strip.bottom);
  } else {
    sample::requestNothing(record);
  }
  return noErr;
}

}  // namespace

SAMPLE_PLUGIN_ENTRY(PluginMain) {
  (void)data;
  if (result == nullptr) return;
  if (!recordUsable(record)) {
    *result = filterBadModeErr;
    return;
  }
  switch (selector) {
    case filterSelectorStart:
      start(record);
      *result = noErr;
      return;
    case filterSelectorContinue: *result = filterStrip(record); return;
    default:
      *result = noErr;  // parameters, prepare, finish and the about box: nothing to do
      return;
  }
}

// A small filter for long runs: XORs every byte with the first byte of its parameter block,
// walking the image in strips of eight rows through the continue selector.
#include <cstdint>

#include "interface/FilterRecord.h"

namespace {
// XORs image bytes with a one-byte key, one strip per continue call. The parameters selector makes
// the block holding the key, start requests the first strip, and each continue filters the strip
// at hand and requests the next, until empty rectangles say that none is left. The record carries
// the position between calls, in inRect.
constexpr int32_t parameterBlockSize = 100;
constexpr int16_t stripRows = 8;
constexpr uint8_t defaultKey = 0x5A;

// Parameter blocks this module made and never disposed of: what the plug-in itself keeps.
int32_t keptBlocks = 0;

void makeParameters(FilterRecord* record, int16_t* result) {
  Handle block = record->handleProcs->newProc(parameterBlockSize);
  // On failure parameters stays null and the count is unchanged; a continue call would then answer
  // paramErr.
  if (block == nullptr) {
    *result = memFullErr;
    return;
  }
  for (int32_t i = 0; i < parameterBlockSize; ++i) (*block)[i] = static_cast<char>(i);
  (*block)[0] = static_cast<char>(defaultKey);
  record->parameters = block;
  ++keptBlocks;
}

void requestStrip(FilterRecord* record, int16_t top) {
  const int16_t rows = record->imageSize.v;
  // The last strip is cut at the image's end: 20 rows give 0-8, 8-16 and 16-20.
  const int16_t bottom = top + stripRows < rows ? static_cast<int16_t>(top + stripRows) : rows;
  if (top >= rows) {
    record->inRect = Rect{0, 0, 0, 0};
    record->outRect = Rect{0, 0, 0, 0};
    return;
  }
  record->inRect = Rect{top, 0, bottom, record->imageSize.h};
  record->outRect = record->inRect;
  record->inLoPlane = record->outLoPlane = 0;
  record->inHiPlane = record->outHiPlane = 2;
}

void filterStrip(FilterRecord* record) {
  const uint8_t key = static_cast<uint8_t>((*record->parameters)[0]);
  const int32_t rows = record->inRect.bottom - record->inRect.top;
  const auto* in = static_cast<const uint8_t*>(record->inData);
  auto* out = static_cast<uint8_t*>(record->outData);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < record->outRowBytes; ++x) {
      // Input and output rows may differ in stride, so each is indexed by its own. With key 0x5A,
      // 0x0F becomes 0x55, and a second pass restores it.
      out[y * record->outRowBytes + x] = in[y * record->inRowBytes + x] ^ key;
    }
  }
}
}  // namespace

extern "C" __declspec(dllexport) void SoakMain(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) {
  *result = noErr;
  switch (selector) {
    case filterSelectorParameters:
      // An existing block is reused, so repeated runs with the same parameters add nothing to
      // keptBlocks.
      if (record->parameters == nullptr) makeParameters(record, result);
      break;
    case filterSelectorStart: requestStrip(record, 0); break;
    case filterSelectorContinue:
      if (record->inData == nullptr || record->outData == nullptr || record->parameters == nullptr) {
        *result = paramErr;
        break;
      }
      filterStrip(record);
      // Must follow filterStrip, which takes its row count from the inRect that this call
      // overwrites.
      requestStrip(record, record->inRect.bottom);
      break;
    default: break;
  }
}

extern "C" __declspec(dllexport) int32_t soakKeptBlocks() { return keptBlocks; }

// The benchmark's filter: copies every input tile to its output tile unchanged, walking the
// image either in full-width strips or in square tiles, both 64 pixels deep.
#include <cstdint>
#include <cstring>

#include "engine/FilterRecord.h"

namespace {

constexpr int depth = 64;
int nextTile = 0;

int rows(const FilterRecord* r) { return r->filterRect.bottom - r->filterRect.top; }
int columns(const FilterRecord* r) { return r->filterRect.right - r->filterRect.left; }

// Sets the request for tile k of tiles `width` wide (the full width for strips); false past
// the end.
bool askFor(FilterRecord* r, int k, int width) {
  const int across = (columns(r) + width - 1) / width;
  const int down = (rows(r) + depth - 1) / depth;
  Rect area{0, 0, 0, 0};
  const bool more = k < across * down;
  if (more) {
    const int top = (k / across) * depth, left = (k % across) * width;
    area = Rect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                static_cast<int16_t>(top + depth < rows(r) ? top + depth : rows(r)),
                static_cast<int16_t>(left + width < columns(r) ? left + width : columns(r))};
  }
  r->inRect = r->outRect = area;
  r->inLoPlane = r->outLoPlane = 0;
  r->inHiPlane = r->outHiPlane = 2;
  return more;
}

void copyTile(FilterRecord* r) {
  const int height = r->inRect.bottom - r->inRect.top;
  const size_t rowLength = static_cast<size_t>(r->inRowBytes);
  const auto* in = static_cast<const uint8_t*>(r->inData);
  auto* out = static_cast<uint8_t*>(r->outData);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out + static_cast<size_t>(y) * r->outRowBytes, in + y * rowLength, rowLength);
  }
}

void run(int16_t selector, FilterRecord* r, int16_t* result, int width) {
  *result = noErr;
  if (selector == filterSelectorStart) {
    nextTile = 0;
    askFor(r, 0, width);
  } else if (selector == filterSelectorContinue) {
    copyTile(r);
    askFor(r, ++nextTile, width);
  }
}

}  // namespace

extern "C" __declspec(dllexport) void CopyStripsMain(int16_t selector, FilterRecord* r, intptr_t*,
                                                     int16_t* result) {
  run(selector, r, result, INT16_MAX);
}

extern "C" __declspec(dllexport) void CopyTilesMain(int16_t selector, FilterRecord* r, intptr_t*,
                                                    int16_t* result) {
  run(selector, r, result, depth);
}

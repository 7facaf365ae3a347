// The benchmark's filter: copies every input tile to its output tile unchanged, walking the
// image either in full-width strips or in square tiles, both 64 pixels deep, and asking either
// in the record's int16 rectangles or in the 32-bit ones of the big-document block.
#include <cstdint>
#include <cstring>

#include "interface/FilterRecord.h"

namespace {

constexpr int depth = 64;
int nextTile = 0;

struct Walk {
  int width;     // of each tile; INT32_MAX for full-width strips
  bool longSet;  // the 32-bit rectangles
};

VRect filterArea(const FilterRecord* r, const Walk& walk) {
  if (walk.longSet) return r->bigDocumentData->filterRect32;
  return VRect{r->filterRect.top, r->filterRect.left, r->filterRect.bottom, r->filterRect.right};
}

// Sets the request for tile k of the walk; false past the end.
bool askFor(FilterRecord* r, int k, const Walk& walk) {
  const VRect whole = filterArea(r, walk);
  const int rows = whole.bottom - whole.top, columns = whole.right - whole.left;
  const int width = walk.width < columns ? walk.width : columns;
  const int across = (columns + width - 1) / width;
  const int down = (rows + depth - 1) / depth;
  VRect area{0, 0, 0, 0};
  const bool more = k < across * down;
  if (more) {
    const int top = (k / across) * depth, left = (k % across) * width;
    area = VRect{top, left, top + depth < rows ? top + depth : rows, left + width < columns ? left + width : columns};
  }
  if (walk.longSet) {
    r->bigDocumentData->inRect32 = r->bigDocumentData->outRect32 = area;
  } else {
    r->inRect = r->outRect = Rect{static_cast<int16_t>(area.top), static_cast<int16_t>(area.left),
                                  static_cast<int16_t>(area.bottom), static_cast<int16_t>(area.right)};
  }
  r->inLoPlane = r->outLoPlane = 0;
  r->inHiPlane = r->outHiPlane = 2;
  return more;
}

// The row lengths are the strides of the rows the tiles lie in, which may be longer than a row
// of the tile.
void copyTile(FilterRecord* r, const Walk& walk) {
  const VRect area = walk.longSet ? r->bigDocumentData->inRect32
                                  : VRect{r->inRect.top, r->inRect.left, r->inRect.bottom, r->inRect.right};
  const int height = area.bottom - area.top;
  const size_t rowLength = static_cast<size_t>(area.right - area.left) * 3;
  const auto* in = static_cast<const uint8_t*>(r->inData);
  auto* out = static_cast<uint8_t*>(r->outData);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out + static_cast<size_t>(y) * r->outRowBytes, in + static_cast<size_t>(y) * r->inRowBytes, rowLength);
  }
}

void run(int16_t selector, FilterRecord* r, int16_t* result, Walk walk) {
  *result = noErr;
  if (walk.longSet && r->bigDocumentData == nullptr) {
    *result = -30101;  // the host offers no 32-bit rectangles
    return;
  }
  if (selector == filterSelectorStart) {
    if (walk.longSet) r->bigDocumentData->PluginUsing32BitCoordinates = 1;
    nextTile = 0;
    askFor(r, 0, walk);
  } else if (selector == filterSelectorContinue) {
    copyTile(r, walk);
    askFor(r, ++nextTile, walk);
  }
}

}  // namespace

extern "C" __declspec(dllexport) void CopyStripsMain(int16_t selector, FilterRecord* r, intptr_t*, int16_t* result) {
  run(selector, r, result, Walk{INT32_MAX, false});
}

extern "C" __declspec(dllexport) void CopyTilesMain(int16_t selector, FilterRecord* r, intptr_t*, int16_t* result) {
  run(selector, r, result, Walk{depth, false});
}

extern "C" __declspec(dllexport) void CopyStrips32Main(int16_t selector, FilterRecord* r, intptr_t*, int16_t* result) {
  run(selector, r, result, Walk{INT32_MAX, true});
}

extern "C" __declspec(dllexport) void CopyTiles32Main(int16_t selector, FilterRecord* r, intptr_t*, int16_t* result) {
  run(selector, r, result, Walk{depth, true});
}

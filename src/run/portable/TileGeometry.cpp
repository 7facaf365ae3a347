// Clipping of tile requests and the block copies between an interleaved image and a tile.
// The copies give exactly the bytes of a pixel-by-pixel, plane-by-plane walk, only faster.
#include "run/portable/TileGeometry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace run::tiles {

bool ImageGeometry::valid() const {
  return rows >= 0 && columns >= 0 && planes >= 1 && planes <= 255 && (sampleBytes == 1 || sampleBytes == 2) &&
         columns <= INT32_MAX / (planes * sampleBytes);
}

int64_t ImageGeometry::rowLength() const { return valid() ? static_cast<int64_t>(columns) * planes * sampleBytes : 0; }

int64_t ImageGeometry::bytes() const { return valid() ? rows * rowLength() : 0; }

int64_t TileArea::bytes() const { return static_cast<int64_t>(width()) * height() * planeCount(); }

int32_t TileArea::rowBytes() const {
  // Computed wide: the cut to int32 is exact for every area of a valid image.
  return static_cast<int32_t>(static_cast<int64_t>(width()) * planeCount());
}

bool TileArea::inside(const ImageGeometry& image) const {
  if (empty()) return true;
  return image.valid() && top >= 0 && bottom <= image.rows && left >= 0 && right <= image.columns && loPlane >= 0 &&
         hiPlane < image.planes;
}

TileArea clipRequest(const TileRequest& request, const ImageGeometry& image) {
  if (!image.valid()) return {};
  TileArea area;
  // Only comparisons: no sum of two coordinates is formed, so no extreme value can overflow.
  area.top = std::max<int32_t>(request.top, 0);
  area.left = std::max<int32_t>(request.left, 0);
  area.bottom = std::min<int32_t>(request.bottom, image.rows);
  area.right = std::min<int32_t>(request.right, image.columns);
  area.loPlane = std::max<int32_t>(request.loPlane, 0);
  area.hiPlane = std::min<int32_t>(request.hiPlane, image.planes - 1);
  if (area.empty()) return {};
  return area;
}

int64_t tileBytes(const TileArea& area, const ImageGeometry& image) {
  return image.valid() ? area.bytes() * image.sampleBytes : 0;
}

int32_t tileRowBytes(const TileArea& area, const ImageGeometry& image) {
  // A row of the image fits an int (valid()), so a row of a tile inside it does too.
  return image.valid() ? area.rowBytes() * image.sampleBytes : 0;
}

int64_t bufferNeed(const TileArea& area, const ImageGeometry& image) {
  if (area.empty() || !image.valid()) return 0;
  return static_cast<int64_t>(area.width()) * area.height() * image.planes * image.sampleBytes;
}

bool growTileBuffer(uint8_t*& buffer, int& capacity, int64_t need) noexcept {
  if (need <= capacity) return true;
  if (need > INT_MAX) return false;
  // The new block is had before the old one goes, so a failure leaves a usable pair behind.
  uint8_t* grown = new (std::nothrow) uint8_t[static_cast<size_t>(need)];
  if (grown == nullptr) return false;
  delete[] buffer;
  buffer = grown;
  capacity = static_cast<int>(need);
  return true;
}

TileRequest requestFrom(const Rect& rect, int16_t loPlane, int16_t hiPlane) {
  return {rect.top, rect.left, rect.bottom, rect.right, loPlane, hiPlane};
}

TileRequest requestFrom(const VRect& rect, int16_t loPlane, int16_t hiPlane) {
  return {rect.top, rect.left, rect.bottom, rect.right, loPlane, hiPlane};
}

VRect longRect(const TileArea& area) { return {area.top, area.left, area.bottom, area.right}; }

int16_t shortSide(int32_t side) { return static_cast<int16_t>(std::clamp<int32_t>(side, INT16_MIN, largestShortSide)); }

Rect shortRect(const TileArea& area) {
  return {shortSide(area.top), shortSide(area.left), shortSide(area.bottom), shortSide(area.right)};
}

namespace {

// Whether a copy of area between an image view and a tile view stays inside both.
bool copyFits(size_t imageSize, const ImageGeometry& geometry, const TileArea& area, size_t tileSize) {
  if (!area.inside(geometry)) return false;
  if (static_cast<uint64_t>(geometry.bytes()) > imageSize) return false;
  return static_cast<uint64_t>(tileBytes(area, geometry)) <= tileSize;
}

// Moves the area between image and tile in the direction that Move gives: move(image byte,
// tile byte, length), where the tile is filled (or read) from its first byte without gaps.
// Three shapes: whole image rows (one block), whole pixels (one block per row), and a plane
// range inside each pixel (one run of planes per pixel).
template <typename ImageByte, typename TileByte, typename Move>
void walkArea(ImageByte* image, const ImageGeometry& geometry, const TileArea& area, TileByte* tile, Move move) {
  // Counted in bytes: a pixel's planes, and the planes wanted, times the sample size.
  const size_t sample = static_cast<size_t>(geometry.sampleBytes);
  const size_t planes = static_cast<size_t>(geometry.planes) * sample;
  const size_t stride = static_cast<size_t>(geometry.rowLength());
  const size_t pixels = static_cast<size_t>(area.width());
  const size_t rows = static_cast<size_t>(area.height());
  const size_t wanted = static_cast<size_t>(area.planeCount()) * sample;
  ImageByte* first = image + static_cast<size_t>(area.top) * stride + static_cast<size_t>(area.left) * planes +
                     static_cast<size_t>(area.loPlane) * sample;

  if (wanted == planes) {
    const size_t run = pixels * planes;
    if (run == stride) {
      move(first, tile, run * rows);
      return;
    }
    for (size_t y = 0; y < rows; ++y) move(first + y * stride, tile + y * run, run);
    return;
  }
  for (size_t y = 0; y < rows; ++y) {
    ImageByte* pixel = first + y * stride;
    for (size_t x = 0; x < pixels; ++x, pixel += planes, tile += wanted) move(pixel, tile, wanted);
  }
}

}  // namespace

bool copyInTile(std::span<const uint8_t> image, const ImageGeometry& geometry, const TileArea& area,
                std::span<uint8_t> tile) noexcept {
  if (!copyFits(image.size(), geometry, area, tile.size())) return false;
  if (area.empty()) return true;
  walkArea(image.data(), geometry, area, tile.data(), [](const uint8_t* from, uint8_t* to, size_t length) {
    if (length == 1) {
      *to = *from;
    } else {
      std::memcpy(to, from, length);
    }
  });
  return true;
}

bool writeBackTile(std::span<uint8_t> image, const ImageGeometry& geometry, const TileArea& area,
                   std::span<const uint8_t> tile) noexcept {
  if (!copyFits(image.size(), geometry, area, tile.size())) return false;
  if (area.empty()) return true;
  walkArea(image.data(), geometry, area, tile.data(), [](uint8_t* to, const uint8_t* from, size_t length) {
    if (length == 1) {
      *to = *from;
    } else {
      std::memcpy(to, from, length);
    }
  });
  return true;
}

}  // namespace run::tiles

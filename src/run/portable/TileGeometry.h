// The arithmetic of tile requests and the copies between an interleaved image and a tile buffer,
// over plain byte views, so that it builds natively for the sanitizers as well as into the DLL.
#ifndef FILTERHOST_RUN_TILEGEOMETRY_H
#define FILTERHOST_RUN_TILEGEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "interface/PluginTypes.h"

namespace run::tiles {

// The largest side a run takes. Rows x columns x planes must also fit the byte count, an int.
constexpr int32_t largestSide = 300000;
// The largest side the record's int16 fields can carry; beyond it only the 32-bit set can.
constexpr int32_t largestShortSide = 32767;

// The image of a run as it was set up at the start of the run: what a plug-in writes into the
// record's planes or imageSize afterwards does not change it. The sample of plane p of the
// pixel at (y, x) lies at y * rowLength() + (x * planes + p) * sampleBytes.
struct ImageGeometry {
  int rows = 0;
  int columns = 0;
  int planes = 0;
  int sampleBytes = 1;  // 1 for 8-bit images, 2 for 16-bit ones

  // False for negative sizes, a plane count outside 1..255, a sample size other than 1 or 2,
  // or a row of more bytes than an int holds; such an image serves no tile.
  bool valid() const;
  int64_t rowLength() const;  // columns * planes * sampleBytes (0 when not valid)
  int64_t bytes() const;      // rows * rowLength() (0 when not valid)
};

// A request as the plug-in wrote it into the record: a rectangle (bottom and right exclusive)
// and an inclusive plane range. The rectangle comes from the record's int16 set or from the
// 32-bit set of the big-document block; the planes are always the record's int16 fields.
struct TileRequest {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t loPlane = 0;
  int32_t hiPlane = 0;
};

// A request after clipping to the image: 0 <= top < bottom <= rows, 0 <= left < right <= columns,
// 0 <= loPlane <= hiPlane < planes; or the empty area, all zero with hiPlane -1. The tile that the
// plug-in receives holds exactly this area, without gaps, so its row length is rowBytes().
struct TileArea {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int loPlane = 0;
  int hiPlane = -1;

  bool empty() const { return bottom <= top || right <= left || hiPlane < loPlane; }
  int width() const { return empty() ? 0 : right - left; }
  int height() const { return empty() ? 0 : bottom - top; }
  int planeCount() const { return empty() ? 0 : hiPlane - loPlane + 1; }
  // The bytes of the tile: width * height * planeCount, 0 when empty.
  int64_t bytes() const;
  // The length of one tile row, the record's inRowBytes / outRowBytes: 0 when empty. It fits
  // for every area inside a valid image, whose whole row fits an int.
  int32_t rowBytes() const;
  // True when the area lies inside the image (the empty area lies inside every image).
  bool inside(const ImageGeometry& image) const;

  bool operator==(const TileArea&) const = default;
};

// Clips a request to the image and its planes. Parts outside are dropped, never served: a
// request wholly outside the image, with bottom <= top, right <= left or hiPlane < loPlane, or
// on an image that is not valid, gives the empty area.
TileArea clipRequest(const TileRequest& request, const ImageGeometry& image);

// The bytes of an area's tile and of one of its rows in an image of this geometry: the area's
// bytes() and rowBytes() times the sample size.
int64_t tileBytes(const TileArea& area, const ImageGeometry& image);
int32_t tileRowBytes(const TileArea& area, const ImageGeometry& image);

// The room a tile buffer needs for an area: its width * height times the image's full plane
// count, so that the buffer fits every plane range of that rectangle.
int64_t bufferNeed(const TileArea& area, const ImageGeometry& image);

// Makes buffer hold at least need bytes. A buffer that is large enough is kept as it is (never
// shrunk); otherwise a new one is made (contents undefined) and the old one released with
// delete[]. False, with buffer and capacity unchanged, when need is beyond an int's range or
// the memory cannot be had.
bool growTileBuffer(uint8_t*& buffer, int& capacity, int64_t need) noexcept;

// Copies the area of the image into the first area.bytes() bytes of tile, rows top to bottom,
// pixels left to right, planes loPlane to hiPlane. Copies nothing and returns false when the
// image view is shorter than the geometry, the area lies outside it, or the tile is too short.
bool copyInTile(std::span<const uint8_t> image, const ImageGeometry& geometry, const TileArea& area,
                std::span<uint8_t> tile) noexcept;

// The reverse: stores the first area.bytes() bytes of tile into the area of the image, leaving
// every other byte (other pixels, other planes) untouched. The same refusals as copyInTile.
bool writeBackTile(std::span<uint8_t> image, const ImageGeometry& geometry, const TileArea& area,
                   std::span<const uint8_t> tile) noexcept;

// The two coordinate sets. A request reads the same whichever set it came from; the clipped
// rectangle goes back to the set the plug-in uses, so that it finds where its tile lies.
TileRequest requestFrom(const Rect& rect, int16_t loPlane, int16_t hiPlane);
TileRequest requestFrom(const VRect& rect, int16_t loPlane, int16_t hiPlane);
VRect longRect(const TileArea& area);
// Every coordinate limited to the int16 range; exact for every area of an image whose sides
// are at most largestShortSide.
Rect shortRect(const TileArea& area);
// What an int16 size field carries for a side: the side itself up to largestShortSide, that
// limit beyond it (the true size is only in the 32-bit set).
int16_t shortSide(int32_t side);

}  // namespace run::tiles

#endif

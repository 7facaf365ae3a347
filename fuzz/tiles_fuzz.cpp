// Fuzz entry for the tile geometry: a small image and a sequence of plug-in requests, served
// the way advanceState serves them (clip, grow the buffer, copy in; store the pending output
// tile back) over real, exact-size buffers, so ASan sees any byte read or written outside.
// Every copy is checked against the byte-by-byte walk of the tile layout.
//
// Input: rows, columns, planes, flags (one byte each), then records: an operation byte and a
// request. In the int16 set (flag bit 7 clear) a request is six little-endian int16 (top,
// left, bottom, right, loPlane, hiPlane), 13 bytes a record; in the 32-bit set (bit 7 set) the
// rectangle is four int32 and the planes two int16, 21 bytes a record. Flag bit 5 makes the
// image wider than the int16 range, bit 6 taller (few rows or columns the other way).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "run/portable/TileGeometry.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

enum Operation : uint8_t {
  serveInput = 0,      // clip, grow the input buffer, copy the area in
  serveOutput = 1,     // store the pending tile back, then hand out a new output tile
  rawArea = 2,         // the request taken as an area unclipped: copies must refuse it if outside
  changedGeometry = 3  // the request measured against a geometry the plug-in rewrote
};

struct Run {
  run::tiles::ImageGeometry geometry;
  std::vector<uint8_t> input;     // the run's input copy
  std::vector<uint8_t> output;    // the run's output copy
  std::vector<uint8_t> expected;  // what the output copy must hold
  uint8_t* inBuffer = nullptr;
  int inCapacity = 0;
  uint8_t* outBuffer = nullptr;
  int outCapacity = 0;
  run::tiles::TileArea pending;
  uint8_t stamp = 1;

  ~Run() {
    delete[] inBuffer;
    delete[] outBuffer;
  }
};

size_t at(const run::tiles::ImageGeometry& g, int y, int x, int p) {
  return static_cast<size_t>(y) * static_cast<size_t>(g.rowLength()) +
         static_cast<size_t>(x) * static_cast<size_t>(g.planes) + static_cast<size_t>(p);
}

// The tile layout walked byte by byte: rows, then pixels, then planes, without gaps.
template <typename Visit>
void eachByte(const run::tiles::TileArea& area, Visit visit) {
  size_t index = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      for (int p = area.loPlane; p <= area.hiPlane; ++p) visit(y, x, p, index++);
}

bool longCoordinates = false;  // the set of this input's requests

void checkClip(const run::tiles::TileRequest& request, const run::tiles::TileArea& area,
               const run::tiles::ImageGeometry& g) {
  require(area.inside(g));
  if (area.empty()) {
    require(area == run::tiles::TileArea{});
    return;
  }
  // The area written back into the plug-in's set and asked again is served unchanged. The
  // int16 set is exact wherever the host serves it: on images of sides up to 32767.
  const int16_t lo = static_cast<int16_t>(area.loPlane), hi = static_cast<int16_t>(area.hiPlane);
  if (longCoordinates) {
    require(run::tiles::clipRequest(run::tiles::requestFrom(run::tiles::longRect(area), lo, hi), g) == area);
  } else if (g.rows <= run::tiles::largestShortSide && g.columns <= run::tiles::largestShortSide) {
    require(run::tiles::clipRequest(run::tiles::requestFrom(run::tiles::shortRect(area), lo, hi), g) == area);
  }
  // The area is the request cut to the image, never more.
  require(area.top >= request.top && area.bottom <= request.bottom);
  require(area.left >= request.left && area.right <= request.right);
  require(area.loPlane >= request.loPlane && area.hiPlane <= request.hiPlane);
  require(area.rowBytes() == area.width() * area.planeCount());
  require(area.bytes() == int64_t{area.rowBytes()} * area.height());
}

void serveIn(Run& run, const run::tiles::TileRequest& request) {
  const run::tiles::TileArea area = run::tiles::clipRequest(request, run.geometry);
  checkClip(request, area, run.geometry);
  const int64_t need = run::tiles::bufferNeed(area, run.geometry);
  require(need >= area.bytes());
  const int before = run.inCapacity;
  require(run::tiles::growTileBuffer(run.inBuffer, run.inCapacity, need));
  require(run.inCapacity >= need && run.inCapacity >= before);
  const std::span<uint8_t> tile(run.inBuffer, static_cast<size_t>(run.inCapacity));
  require(run::tiles::copyInTile(run.input, run.geometry, area, tile));
  eachByte(area,
           [&](int y, int x, int p, size_t index) { require(tile[index] == run.input[at(run.geometry, y, x, p)]); });
}

void storePending(Run& run) {
  if (run.outBuffer == nullptr) return;
  const std::span<const uint8_t> tile(run.outBuffer, static_cast<size_t>(run.outCapacity));
  require(run::tiles::writeBackTile(run.output, run.geometry, run.pending, tile));
  eachByte(run.pending,
           [&](int y, int x, int p, size_t index) { run.expected[at(run.geometry, y, x, p)] = tile[index]; });
  // Nothing outside the pending area or its planes changed.
  require(run.output == run.expected);
}

void serveOut(Run& run, const run::tiles::TileRequest& request) {
  storePending(run);
  const run::tiles::TileArea area = run::tiles::clipRequest(request, run.geometry);
  checkClip(request, area, run.geometry);
  require(run::tiles::growTileBuffer(run.outBuffer, run.outCapacity, run::tiles::bufferNeed(area, run.geometry)));
  run.pending = area;
  // The plug-in fills exactly the bytes of its tile, each time with other values.
  if (run.outBuffer != nullptr) {
    const size_t filled = static_cast<size_t>(area.bytes());
    for (size_t i = 0; i < filled; ++i) run.outBuffer[i] = static_cast<uint8_t>(run.stamp + i * 7);
  }
  ++run.stamp;
}

// An area as hostile as the request itself; the copies are the last line and must refuse it
// unless it lies inside the image, in which case they copy it exactly.
void copyRaw(Run& run, const run::tiles::TileRequest& request) {
  const run::tiles::TileArea area{request.top,   request.left,    request.bottom,
                                  request.right, request.loPlane, request.hiPlane};
  std::vector<uint8_t> tile(area.inside(run.geometry) ? static_cast<size_t>(area.bytes()) : 64);
  const bool copied = run::tiles::copyInTile(run.input, run.geometry, area, tile);
  require(copied == area.inside(run.geometry));
  std::vector<uint8_t> image = run.output;
  const bool stored = run::tiles::writeBackTile(image, run.geometry, area, tile);
  require(stored == copied);
  if (!stored) require(image == run.output);
  // A tile one byte short of the area is refused both ways.
  if (copied && area.bytes() > 0) {
    const std::span<uint8_t> shorter(tile.data(), tile.size() - 1);
    require(!run::tiles::copyInTile(run.input, run.geometry, area, shorter));
    require(!run::tiles::writeBackTile(image, run.geometry, area, shorter));
  }
}

// A plug-in that rewrote planes or imageSize: a host that measured with those values would
// need more bytes than the copies hold. The copies must refuse every such area.
void copyChanged(Run& run, const run::tiles::TileRequest& request, uint8_t how) {
  run::tiles::ImageGeometry changed = run.geometry;
  switch (how % 4) {
    case 0: changed.planes += 1 + how / 4; break;
    case 1: changed.rows += 1 + how / 4; break;
    case 2: changed.columns += 1 + how / 4; break;
    default: changed.planes = -changed.planes; break;
  }
  const run::tiles::TileArea area = run::tiles::clipRequest(request, changed);
  require(area.inside(changed));
  std::vector<uint8_t> tile(static_cast<size_t>(run::tiles::bufferNeed(area, changed)) + 1);
  const bool fits = static_cast<uint64_t>(changed.bytes()) <= run.input.size();
  const bool copied = run::tiles::copyInTile(run.input, changed, area, tile);
  if (!fits) require(!copied);
  std::vector<uint8_t> image = run.output;
  const bool stored = run::tiles::writeBackTile(image, changed, area, tile);
  if (!fits) require(!stored && image == run.output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Run run;
  const uint8_t flags = data[3];
  longCoordinates = (flags & 0x80) != 0;
  run.geometry = {data[0] % 48, data[1] % 48, data[2] % 8};
  // Sides across the int16 limit, kept to a few lines the other way so that runs stay fast.
  if (flags & 0x20) run.geometry = {data[0] % 3 + 1, 32760 + data[1] % 48, data[2] % 3 + 1};
  if (flags & 0x40) run.geometry = {32760 + data[0] % 48, data[1] % 3 + 1, data[2] % 3 + 1};
  size_t bytes = static_cast<size_t>(run.geometry.bytes());
  // Some runs get copies shorter than their geometry, like a byteCount below rows x columns x 3:
  // then no copy may happen at all.
  const size_t shortBy = flags & 0x10 ? (flags & 0x0F) + 1u : 0u;
  const bool shortCopies = shortBy > 0 && shortBy <= bytes;
  if (shortCopies) bytes -= shortBy;
  run.input.resize(bytes);
  for (size_t i = 0; i < bytes; ++i) run.input[i] = static_cast<uint8_t>(i * 131 + 7);
  run.output.assign(bytes, 0);
  run.expected = run.output;

  const size_t recordSize = longCoordinates ? 21 : 13;
  for (size_t offset = 4; size - offset >= recordSize; offset += recordSize) {
    const uint8_t operation = data[offset];
    int16_t planes[2];
    run::tiles::TileRequest request;
    if (longCoordinates) {
      VRect rect;
      std::memcpy(&rect, data + offset + 1, sizeof rect);
      std::memcpy(planes, data + offset + 17, sizeof planes);
      request = run::tiles::requestFrom(rect, planes[0], planes[1]);
    } else {
      Rect rect;
      std::memcpy(&rect, data + offset + 1, sizeof rect);
      std::memcpy(planes, data + offset + 9, sizeof planes);
      request = run::tiles::requestFrom(rect, planes[0], planes[1]);
    }
    if (shortCopies) {
      // Copies too short for the geometry: every copy is refused and changes nothing.
      const run::tiles::TileArea area = run::tiles::clipRequest(request, run.geometry);
      std::vector<uint8_t> tile(static_cast<size_t>(area.bytes()) + 1);
      require(area.empty() || !run::tiles::copyInTile(run.input, run.geometry, area, tile));
      require(area.empty() || !run::tiles::writeBackTile(run.output, run.geometry, area, tile));
      require(run.output == run.expected);
      continue;
    }
    switch (operation % 4) {
      case serveInput: serveIn(run, request); break;
      case serveOutput: serveOut(run, request); break;
      case rawArea: copyRaw(run, request); break;
      default: copyChanged(run, request, static_cast<uint8_t>(operation / 4)); break;
    }
  }
  // The run's last advanceState stores the last output tile.
  storePending(run);
  return 0;
}

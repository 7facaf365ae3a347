// Fuzz entry for channel-port requests and sampled tiles: a small channel and a sequence of reads
// (with or without a scaling), writes and sampled tiles, as a plug-in would make them, served over
// a channel that aborts on any row or column outside it and into memory exactly as long as the
// plan says the request spans, so ASan sees any byte written or read past it. Every sample that
// moves is checked against the point-sampling rule.
//
// Input: rows, columns (one byte each, 1..40), depth byte (bit 0: 16 bits), then records of 69
// bytes: an operation byte (0 read, 1 scaled read, 2 write, 3 sampled tile), the rectangle (four
// little-endian int32: top, left, bottom, right), the scaling's two rectangles (eight int32; for
// a sampled tile its first int32 is the rate), and the memory (rowBits, colBits, bitOffset, depth
// as int32).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run/portable/ChannelPortGeometry.h"
#include "run/portable/PixelConversion.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The most bytes a request may span here: beyond it the plan is checked but not performed.
constexpr int64_t performedSpan = int64_t{1} << 20;

struct Channel final : run::ports::ChannelRows, run::ports::ChannelWriter, run::ports::PixelRows {
  run::ports::ChannelExtent extent;
  std::vector<uint16_t> samples;  // rows x columns, at the extent's depth
  std::vector<int> reads;         // per row, how many reads reached it

  uint16_t at(int64_t y, int64_t x) const {
    require(y >= 0 && y < extent.rows && x >= 0 && x < extent.columns);
    return samples[static_cast<size_t>(y * extent.columns + x)];
  }
  bool read(int32_t row, int32_t left, int32_t right, uint8_t* out) override {
    require(row >= 0 && row < extent.rows && left >= 0 && left < right && right <= extent.columns);
    const int bytes = extent.depth / 8;
    for (int32_t x = left; x < right; ++x) {
      const uint16_t v = at(row, x);
      std::memcpy(out + int64_t{x - left} * bytes, &v, static_cast<size_t>(bytes));
    }
    return true;
  }
  void write(int32_t row, int32_t left, int32_t right, const uint8_t* in) override {
    require(row >= 0 && row < extent.rows && left >= 0 && left < right && right <= extent.columns);
    const int bytes = extent.depth / 8;
    for (int32_t x = left; x < right; ++x) {
      uint16_t v = 0;
      std::memcpy(&v, in + int64_t{x - left} * bytes, static_cast<size_t>(bytes));
      samples[static_cast<size_t>(int64_t{row} * extent.columns + x)] = v;
    }
  }
};

uint16_t converted(uint16_t v, int from, int to) {
  if (from == to) return v;
  return from == 8 ? run::pixels::widenToPlugin16(static_cast<uint8_t>(v)) : run::pixels::narrowFromPlugin16(v);
}

uint16_t loadAt(const uint8_t* p, int depth) {
  if (depth == 8) return *p;
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

bool emptyRect(const VRect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

void fuzzRead(Channel& channel, const VRect& rect, const PSScaling* scaling, PixelMemoryDesc memory) {
  uint8_t stand = 0;
  memory.data = &stand;  // planned against a stand-in, performed into memory of the planned span
  run::ports::ReadPlan plan;
  const OSErr planned = run::ports::planRead(channel.extent, scaling, &rect, &memory, &plan);
  if (planned != noErr) {
    require(emptyRect(plan.wrote));
    return;
  }
  if (plan.wrote.bottom <= plan.wrote.top) return;
  // What is read lies inside the request, the scaling's target and the channel's sources.
  require(plan.wrote.top >= rect.top && plan.wrote.bottom <= rect.bottom);
  require(plan.wrote.left >= rect.left && plan.wrote.right <= rect.right);
  require(plan.span > 0 && plan.span <= run::ports::largestTransfer);
  if (plan.span > performedSpan) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(plan.span), 0xA5);
  plan.memory.data = buffer.data();
  require(run::ports::performRead(plan, channel) == noErr);
  for (int64_t y = plan.wrote.top; y < plan.wrote.bottom; ++y)
    for (int64_t x = plan.wrote.left; x < plan.wrote.right; ++x) {
      const uint8_t* at = plan.memory.at(y - rect.top, x - rect.left);
      require(at >= buffer.data() && at + plan.memory.depth / 8 <= buffer.data() + buffer.size());
      const uint16_t want =
          converted(channel.at(plan.rows.source(y), plan.columns.source(x)), channel.extent.depth, memory.depth);
      require(loadAt(at, memory.depth) == want);  // samples never overlap: a later one cannot hide it
    }
}

void fuzzWrite(Channel& channel, const VRect& rect, PixelMemoryDesc memory) {
  uint8_t stand = 0;
  memory.data = &stand;
  run::ports::WritePlan plan;
  if (run::ports::planWrite(channel.extent, &rect, &memory, &plan) != noErr) {
    require(emptyRect(plan.wrote));
    return;
  }
  if (plan.wrote.bottom <= plan.wrote.top) return;
  require(plan.wrote.top >= 0 && plan.wrote.bottom <= channel.extent.rows);
  require(plan.wrote.left >= 0 && plan.wrote.right <= channel.extent.columns);
  if (plan.span > performedSpan) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(plan.span));
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 37 + 11);
  plan.memory.data = buffer.data();
  const std::vector<uint16_t> before = channel.samples;
  require(run::ports::performWrite(plan, channel) == noErr);
  for (int64_t y = 0; y < channel.extent.rows; ++y)
    for (int64_t x = 0; x < channel.extent.columns; ++x) {
      const bool inside = y >= plan.wrote.top && y < plan.wrote.bottom && x >= plan.wrote.left && x < plan.wrote.right;
      const uint16_t now = channel.at(y, x);
      if (!inside) {
        require(now == before[static_cast<size_t>(y * channel.extent.columns + x)]);
      } else {
        const uint8_t* at = plan.memory.at(y - rect.top, x - rect.left);
        require(now == converted(loadAt(at, memory.depth), memory.depth, channel.extent.depth));
      }
    }
}

void fuzzSampled(Channel& channel, const VRect& rect, Fixed rate) {
  const run::tiles::ImageGeometry geometry{channel.extent.rows, channel.extent.columns, 1, channel.extent.depth / 8};
  const run::tiles::TileRequest request{rect.top, rect.left, rect.bottom, rect.right, 0, 0};
  const run::tiles::TileArea area = run::ports::clipSampledRequest(request, geometry, rate);
  if (area.empty()) return;
  require(run::ports::validRate(rate));
  require(area.top >= rect.top && area.bottom <= rect.bottom && area.left >= rect.left && area.right <= rect.right);
  const int64_t bytes = run::tiles::bufferNeed(area, geometry);
  if (bytes > performedSpan) return;
  std::vector<uint8_t> tile(static_cast<size_t>(bytes));
  const int pixelBytes = geometry.sampleBytes;
  require(run::ports::readSampledArea(area, rate, pixelBytes, channel, tile.data(),
                                      run::tiles::tileRowBytes(area, geometry)));
  const run::ports::AxisMap axis = run::ports::sampledAxis(rate);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint8_t* at = tile.data() + (int64_t{y - area.top} * area.width() + (x - area.left)) * pixelBytes;
      require(loadAt(at, channel.extent.depth) == channel.at(axis.source(y), axis.source(x)));
    }
}

int32_t int32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

VRect rectAt(const uint8_t* p) { return VRect{int32At(p), int32At(p + 4), int32At(p + 8), int32At(p + 12)}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Channel channel;
  channel.extent = {data[0] % 40 + 1, data[1] % 40 + 1, (data[2] & 1) != 0 ? 16 : 8};
  channel.samples.resize(static_cast<size_t>(channel.extent.rows) * channel.extent.columns);
  for (size_t i = 0; i < channel.samples.size(); ++i)
    channel.samples[i] =
        static_cast<uint16_t>(channel.extent.depth == 8 ? (i * 13 + 5) & 0xFF : (i * 2711 + 5) % 32769);
  constexpr size_t recordSize = 69;
  for (size_t offset = 3; size - offset >= recordSize; offset += recordSize) {
    const uint8_t* record = data + offset;
    const VRect rect = rectAt(record + 1);
    const PSScaling scaling{rectAt(record + 17), rectAt(record + 33)};
    const PixelMemoryDesc memory{nullptr, int32At(record + 49), int32At(record + 53), int32At(record + 57),
                                 int32At(record + 61)};
    switch (record[0] % 4) {
      case 0: fuzzRead(channel, rect, nullptr, memory); break;
      case 1: fuzzRead(channel, rect, &scaling, memory); break;
      case 2: fuzzWrite(channel, rect, memory); break;
      default: fuzzSampled(channel, rect, int32At(record + 17)); break;
    }
  }
  return 0;
}

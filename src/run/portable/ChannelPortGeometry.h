// The arithmetic of channel-port reads and writes and of sampled input (inputRate, maskRate):
// which samples a request reaches, where each lies in the plug-in's memory, and the copies, over
// plain interfaces so that it builds natively for the sanitizers and the fuzzer.
//
// Scaling is point sampling from the top-left: destination coordinate d of an axis reads source
// sourceStart + floor((d - destinationStart) x sourceLength / destinationLength). A sampled
// tile's coordinate s reads floor(s x rate), rate in 16.16 fixed point. Both therefore give,
// at a reduction by n, every n-th sample starting with the first.
#ifndef FILTERHOST_RUN_CHANNELPORTGEOMETRY_H
#define FILTERHOST_RUN_CHANNELPORTGEOMETRY_H

#include <cstdint>

#include "interface/ChannelPorts.h"
#include "run/portable/TileGeometry.h"

namespace run::ports {

// The longest side of a scaling rectangle, so that every product of the arithmetic fits 64 bits.
constexpr int64_t largestScaledSide = int64_t{1} << 30;
// The most bytes the samples of one read or write may span in the plug-in's memory.
constexpr int64_t largestTransfer = INT32_MAX;
// The sampling rates taken (16.16): from 1/16 (each sample sixteen times) up.
constexpr Fixed smallestRate = fixedOne / 16;

// One channel behind a port: rows x columns samples of depth bits (8 or 16).
struct ChannelExtent {
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t depth = 8;
};

struct Interval {
  int64_t begin = 0;
  int64_t end = 0;
  bool empty() const { return end <= begin; }
};

// One axis of a read: destination coordinate d reads source(d). numerator and denominator are
// 1..largestScaledSide.
struct AxisMap {
  int64_t sourceStart = 0;
  int64_t destinationStart = 0;
  int64_t numerator = 1;
  int64_t denominator = 1;
  int64_t source(int64_t d) const;
};

// The destinations in request (coordinates within +-2^32 of destinationStart) whose source lies
// in [0, limit): an interval, since source() never decreases.
Interval servedSpan(const AxisMap& map, Interval request, int64_t limit);

// The plug-in's memory description, checked: byte strides and the byte offset of the first
// sample of the rectangle it describes.
struct MemoryLayout {
  uint8_t* data = nullptr;
  int64_t rowStride = 0;
  int64_t columnStride = 0;
  int64_t offset = 0;
  int depth = 8;
  uint8_t* at(int64_t row, int64_t column) const { return data + offset + row * rowStride + column * columnStride; }
};

// A read planned: the rectangle served, in the destination's coordinates (empty: nothing to
// read), and where its samples come from and go.
struct ReadPlan {
  VRect wrote = {};
  VRect request = {};  // the rectangle the memory describes, whose top-left is sample (0, 0)
  AxisMap rows, columns;
  MemoryLayout memory;
  int sourceDepth = 8;
  // The bytes from data to one past the last byte the read writes.
  int64_t span = 0;
};

// Checks a read of writeRect (destination coordinates; the image's own without scaling) into
// destination from a channel of this extent. paramErr, with plan->wrote empty, for a null
// rectangle or memory, a rectangle with bottom < top or right < left, a scaling with an empty,
// inverted or over-long rectangle, memory of a depth other than 8 or 16, bit strides or offset
// that are negative or not whole bytes, columns narrower than a sample, rows that overlap, more
// than largestTransfer bytes, or a rectangle none of which reaches the channel. An empty
// rectangle is noErr with nothing to read.
OSErr planRead(const ChannelExtent& channel, const PSScaling* scaling, const VRect* writeRect,
               const PixelMemoryDesc* destination, ReadPlan* plan);

// Reads samples left..right-1 of one row of the channel, packed at the channel's depth; false
// when it cannot.
class ChannelRows {
 public:
  virtual bool read(int32_t row, int32_t left, int32_t right, uint8_t* samples) = 0;

 protected:
  ~ChannelRows() = default;
};

// Performs a planned read, converting the depth on the way: noErr, memFullErr when a row buffer
// could not be had, paramErr when the channel refused a row (the rows before it are written).
OSErr performRead(const ReadPlan& plan, ChannelRows& channel) noexcept;

struct WritePlan {
  VRect wrote = {};  // in the image's coordinates
  VRect request = {};
  MemoryLayout memory;
  int channelDepth = 8;
  int64_t span = 0;
};

// Checks a write of writeRect (the image's coordinates) from source into a channel of this
// extent, clipped to it; the refusals of planRead.
OSErr planWrite(const ChannelExtent& channel, const VRect* writeRect, const PixelMemoryDesc* source, WritePlan* plan);

// Stores samples left..right-1 of one row of the channel, packed at its depth.
class ChannelWriter {
 public:
  virtual void write(int32_t row, int32_t left, int32_t right, const uint8_t* samples) = 0;

 protected:
  ~ChannelWriter() = default;
};

OSErr performWrite(const WritePlan& plan, ChannelWriter& channel) noexcept;

// Sampled tiles. True for a rate the host takes: smallestRate and up.
bool validRate(Fixed rate);
// The axis of a sampled request: coordinate s reads floor(s x rate / 65536).
AxisMap sampledAxis(Fixed rate);
// A request in sampled coordinates cut to what reaches the image: rows and columns whose
// sources lie inside it, planes as clipRequest cuts them. Empty for an invalid rate.
run::tiles::TileArea clipSampledRequest(const run::tiles::TileRequest& request, const run::tiles::ImageGeometry& image,
                                        Fixed rate);

// Reads pixels left..right-1 of one image row, each pixelBytes bytes, packed.
class PixelRows {
 public:
  virtual bool read(int32_t row, int32_t left, int32_t right, uint8_t* pixels) = 0;

 protected:
  ~PixelRows() = default;
};

// Fills tile with the sampled area (rows tileRowBytes apart, pixels pixelBytes each) from the
// image's pixels at floor(s x rate): false when a row buffer could not be had or a row was
// refused. The area comes from clipSampledRequest with the same rate.
bool readSampledArea(const run::tiles::TileArea& area, Fixed rate, int pixelBytes, PixelRows& image, uint8_t* tile,
                     int64_t tileRowBytes) noexcept;

}  // namespace run::ports

#endif

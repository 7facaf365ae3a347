// Channel-port requests are the plug-in's own numbers: every one is checked in 64-bit
// arithmetic, with sides bounded so that no product overflows, before a byte moves.
#include "run/portable/ChannelPortGeometry.h"

#include <cstring>
#include <new>
#include <vector>

#include "run/portable/PixelConversion.h"

namespace run::ports {
namespace {

// Floor division for a positive divisor.
int64_t floorDiv(int64_t value, int64_t divisor) {
  // Division in C++ truncates toward zero, so a negative inexact quotient is lowered by one: -3 /
  // 2 gives -1 with remainder -1, and the result is -2.
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Zero-sided rectangles pass here; the planners answer them separately, as nothing to do.
bool wellFormed(const VRect& r) { return r.bottom >= r.top && r.right >= r.left; }
// Widened before subtracting: the sides of an int32 rectangle can be as long as 2^32 - 1, which a
// 32-bit difference would overflow.
int64_t height(const VRect& r) { return int64_t{r.bottom} - r.top; }
int64_t width(const VRect& r) { return int64_t{r.right} - r.left; }

// Both rectangles need sides of at least 1, since the destination's sides become the divisors of
// the axis maps.
bool usableScaling(const PSScaling& s) {
  for (const VRect& r : {s.sourceRect, s.destinationRect}) {
    if (height(r) < 1 || width(r) < 1 || height(r) > largestScaledSide || width(r) > largestScaledSide) return false;
  }
  return true;
}

// Intervals that do not meet come out with end below begin, which empty() reports: {0, 4} and {6,
// 9} give {6, 4}. Callers must test for that before using the lengths.
Interval intersect(Interval a, Interval b) {
  return {a.begin > b.begin ? a.begin : b.begin, a.end < b.end ? a.end : b.end};
}

// The memory of a rectangle of rows x columns samples, checked; span is one past its last byte.
OSErr checkMemory(const PixelMemoryDesc& desc, int64_t firstRow, int64_t firstColumn, int64_t rows, int64_t columns,
                  MemoryLayout* layout, int64_t* span) {
  if (desc.data == nullptr || (desc.depth != 8 && desc.depth != 16)) return paramErr;
  if (desc.rowBits < 0 || desc.colBits < 0 || desc.bitOffset < 0) return paramErr;
  // Strides and offset must be whole bytes so that the divisions by 8 below lose nothing.
  if (desc.rowBits % 8 != 0 || desc.colBits % 8 != 0 || desc.bitOffset % 8 != 0) return paramErr;
  if (desc.colBits < desc.depth) return paramErr;
  // firstRow and firstColumn count from the sample that desc.data and its offset describe, so the
  // span also covers the part of the request that was clipped away in front. Callers pass at least
  // one row and one column.
  const int64_t lastRow = firstRow + rows - 1, lastColumn = firstColumn + columns - 1;
  if (lastRow > largestTransfer || lastColumn > largestTransfer) return paramErr;
  // Rows that overlap are a mistake, whatever they would read; columns is below 2^31 here.
  if (rows > 1 && int64_t{desc.rowBits} < columns * desc.colBits) return paramErr;
  // The layout is filled before the last check, so it is to be used only when noErr comes back.
  layout->data = static_cast<uint8_t*>(desc.data);
  layout->rowStride = desc.rowBits / 8;
  layout->columnStride = desc.colBits / 8;
  layout->offset = desc.bitOffset / 8;
  layout->depth = desc.depth;
  // Each term is below 2^31 x 2^28, and the sum is checked before it is used.
  const int64_t end = layout->offset + lastRow * layout->rowStride + lastColumn * layout->columnStride + desc.depth / 8;
  // For 10 rows of 100 one-byte samples, packed with no offset, end is 9 x 100 + 99 x 1 + 1 =
  // 1000.
  if (end > largestTransfer) return paramErr;
  *span = end;
  return noErr;
}

uint16_t loadSample(const uint8_t* at, int depth) {
  if (depth == 8) return *at;
  uint16_t value;
  // Strides and offset may be odd numbers of bytes, so a 16-bit sample need not be aligned; memcpy
  // reads it wherever it lies.
  std::memcpy(&value, at, 2);
  return value;
}

void storeSample(uint8_t* at, int depth, uint16_t value) {
  if (depth == 8) {
    *at = static_cast<uint8_t>(value);
  } else {
    std::memcpy(at, &value, 2);
  }
}

// A sample of one depth in another, by the interface's 8- and 16-bit scales.
uint16_t convertSample(uint16_t value, int from, int to) {
  // Equal depths pass the value through bit for bit, without the rounding a change of scale could
  // bring.
  if (from == to) return value;
  return from == 8 ? run::pixels::widenToPlugin16(static_cast<uint8_t>(value)) : run::pixels::narrowFromPlugin16(value);
}

// The narrowing loses nothing: the intervals passed in were cut from a request whose edges are
// int32 already.
VRect rectOf(Interval rows, Interval columns) {
  return VRect{static_cast<int32_t>(rows.begin), static_cast<int32_t>(columns.begin), static_cast<int32_t>(rows.end),
               static_cast<int32_t>(columns.end)};
}

}  // namespace

int64_t AxisMap::source(int64_t d) const {
  // With numerator 3 and denominator 2, offsets 0, 1, 2, 3 read source offsets 0, 1, 3, 4. The
  // floor matters left of the start: at 1/2, coordinate -1 must give -1, outside the image, where
  // truncation would give 0 and serve a sample that is not there.
  return sourceStart + floorDiv((d - destinationStart) * numerator, denominator);
}

// Finds both ends by binary search over the map itself, so the span agrees exactly with what
// source() later returns for each coordinate. With two source samples per step, request {-3, 10}
// and limit 9 give {0, 5}, whose sources are 0, 2, 4, 6, 8.
Interval servedSpan(const AxisMap& map, Interval request, int64_t limit) {
  if (request.empty() || limit <= 0) return {};
  // The first destination in [begin, end) whose source is at least target; end when none is.
  auto firstReaching = [&](int64_t target) {
    int64_t low = request.begin, high = request.end;
    while (low < high) {
      // Half of a non-negative distance rounds down, so middle stays below high even for negative
      // coordinates and each pass shrinks the range.
      const int64_t middle = low + (high - low) / 2;
      if (map.source(middle) >= target) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  };
  // When the request lies wholly outside, both searches end at the same edge and the span is
  // empty.
  return {firstReaching(0), firstReaching(limit)};
}

OSErr planRead(const ChannelExtent& channel, const PSScaling* scaling, const VRect* writeRect,
               const PixelMemoryDesc* destination, ReadPlan* plan) {
  if (plan == nullptr) return paramErr;
  *plan = ReadPlan{};
  if (writeRect == nullptr || destination == nullptr || !wellFormed(*writeRect)) return paramErr;
  if (channel.rows < 1 || channel.columns < 1 || (channel.depth != 8 && channel.depth != 16)) return paramErr;
  Interval rows{writeRect->top, writeRect->bottom};
  Interval columns{writeRect->left, writeRect->right};
  // Without scaling the plan keeps its default maps, which are the identity: destination
  // coordinates are then the channel's own.
  if (scaling != nullptr) {
    if (!usableScaling(*scaling)) return paramErr;
    const VRect& source = scaling->sourceRect;
    const VRect& target = scaling->destinationRect;
    plan->rows = {source.top, target.top, height(source), height(target)};
    plan->columns = {source.left, target.left, width(source), width(target)};
    // Cut to the scaling's target first: the map would go on past the rectangle's edges and read
    // source samples outside sourceRect.
    rows = intersect(rows, {target.top, target.bottom});
    columns = intersect(columns, {target.left, target.right});
  }
  // Tests the rectangle as asked, not as cut: an empty request succeeds, while one that misses the
  // target rectangle goes on to be refused below. A bad scaling has been refused by now even for
  // an empty request.
  if (height(*writeRect) == 0 || width(*writeRect) == 0) return noErr;  // nothing asked, nothing read
  rows = servedSpan(plan->rows, rows, channel.rows);
  columns = servedSpan(plan->columns, columns, channel.columns);
  if (rows.empty() || columns.empty()) return paramErr;
  MemoryLayout layout;
  int64_t span = 0;
  // Memory positions count from the request's top-left, not from the part served: with top at -2
  // and serving from row 0, firstRow is 2 and the first two rows of memory stay untouched.
  const OSErr checked = checkMemory(*destination, rows.begin - writeRect->top, columns.begin - writeRect->left,
                                    rows.end - rows.begin, columns.end - columns.begin, &layout, &span);
  if (checked != noErr) return checked;
  // Set only once every check has passed; a refused plan keeps an empty rectangle, for which
  // performRead does nothing.
  plan->wrote = rectOf(rows, columns);
  plan->request = *writeRect;
  plan->memory = layout;
  plan->sourceDepth = channel.depth;
  plan->span = span;
  return noErr;
}

// Works a row at a time: fetches the stretch of source samples the row needs into a buffer, then
// picks, converts and stores one sample per destination column. The plan must come from planRead,
// which checked the memory written here.
OSErr performRead(const ReadPlan& plan, ChannelRows& channel) noexcept {
  const VRect& wrote = plan.wrote;
  if (height(wrote) <= 0 || width(wrote) <= 0) return noErr;
  // Since source() never decreases, the first and last columns bound every sample the row reads.
  const int64_t firstSource = plan.columns.source(wrote.left);
  const int64_t lastSource = plan.columns.source(int64_t{wrote.right} - 1);
  const int64_t sourceWidth = lastSource - firstSource + 1;  // inside the channel: at most its width
  const int sourceBytes = plan.sourceDepth / 8;
  std::vector<uint8_t> row;
  try {
    row.resize(static_cast<size_t>(sourceWidth * sourceBytes));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  // Served source rows are 0 or above, so -1 matches none and the first pass always reads.
  int64_t rowRead = -1;
  for (int64_t y = wrote.top; y < wrote.bottom; ++y) {
    const int64_t sourceRow = plan.rows.source(y);
    // When enlarging, neighbouring destination rows share a source row; at twice the size, rows 0
    // and 1 both read source row 0, fetched once.
    if (sourceRow != rowRead) {
      if (!channel.read(static_cast<int32_t>(sourceRow), static_cast<int32_t>(firstSource),
                        static_cast<int32_t>(lastSource + 1), row.data()))
        return paramErr;
      rowRead = sourceRow;
    }
    for (int64_t x = wrote.left; x < wrote.right; ++x) {
      const int64_t index = plan.columns.source(x) - firstSource;
      const uint16_t value = loadSample(row.data() + index * sourceBytes, plan.sourceDepth);
      // Addressed relative to the request, as checkMemory measured it; using wrote's corner would
      // shift a clipped read.
      storeSample(plan.memory.at(y - plan.request.top, x - plan.request.left), plan.memory.depth,
                  convertSample(value, plan.sourceDepth, plan.memory.depth));
    }
  }
  return noErr;
}

// Writes have no scaling, so clipping is a plain intersection with the channel, and the memory
// offsets again count from the unclipped rectangle.
OSErr planWrite(const ChannelExtent& channel, const VRect* writeRect, const PixelMemoryDesc* source, WritePlan* plan) {
  if (plan == nullptr) return paramErr;
  *plan = WritePlan{};
  if (writeRect == nullptr || source == nullptr || !wellFormed(*writeRect)) return paramErr;
  if (channel.rows < 1 || channel.columns < 1 || (channel.depth != 8 && channel.depth != 16)) return paramErr;
  if (height(*writeRect) == 0 || width(*writeRect) == 0) return noErr;
  const Interval rows = intersect({writeRect->top, writeRect->bottom}, {0, channel.rows});
  const Interval columns = intersect({writeRect->left, writeRect->right}, {0, channel.columns});
  if (rows.empty() || columns.empty()) return paramErr;
  MemoryLayout layout;
  int64_t span = 0;
  const OSErr checked = checkMemory(*source, rows.begin - writeRect->top, columns.begin - writeRect->left,
                                    rows.end - rows.begin, columns.end - columns.begin, &layout, &span);
  if (checked != noErr) return checked;
  plan->wrote = rectOf(rows, columns);
  plan->request = *writeRect;
  plan->memory = layout;
  plan->channelDepth = channel.depth;
  plan->span = span;
  return noErr;
}

// The reverse of performRead: gathers each row from the plug-in's memory, converted to the
// channel's depth, and hands it over whole. The only failure is the row buffer, taken before the
// first row is written, so a failed write leaves the channel unchanged.
OSErr performWrite(const WritePlan& plan, ChannelWriter& channel) noexcept {
  const VRect& wrote = plan.wrote;
  if (height(wrote) <= 0 || width(wrote) <= 0) return noErr;
  const int channelBytes = plan.channelDepth / 8;
  std::vector<uint8_t> row;
  try {
    row.resize(static_cast<size_t>(width(wrote) * channelBytes));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  for (int64_t y = wrote.top; y < wrote.bottom; ++y) {
    for (int64_t x = wrote.left; x < wrote.right; ++x) {
      const uint16_t value = loadSample(plan.memory.at(y - plan.request.top, x - plan.request.left), plan.memory.depth);
      storeSample(row.data() + (x - wrote.left) * channelBytes, plan.channelDepth,
                  convertSample(value, plan.memory.depth, plan.channelDepth));
    }
    channel.write(static_cast<int32_t>(y), wrote.left, wrote.right, row.data());
  }
  return noErr;
}

// The lower bound also turns away zero and negative rates, for which source() would not increase
// along the axis.
bool validRate(Fixed rate) { return rate >= smallestRate; }

// A rate of 1.5 is 98304, so coordinate 3 reads floor(3 x 98304 / 65536) = 4.
AxisMap sampledAxis(Fixed rate) { return AxisMap{0, 0, rate, fixedOne}; }

run::tiles::TileArea clipSampledRequest(const run::tiles::TileRequest& request, const run::tiles::ImageGeometry& image,
                                        Fixed rate) {
  if (!validRate(rate) || !image.valid()) return {};
  // Planes cut as a full-size request cuts them; the rectangle by where its samples come from.
  const run::tiles::TileArea planes = run::tiles::clipRequest(
      run::tiles::TileRequest{0, 0, image.rows, image.columns, request.loPlane, request.hiPlane}, image);
  if (planes.empty()) return {};
  const AxisMap axis = sampledAxis(rate);
  // The limit applies to the sources, not the coordinates: at rate 2 an image of 101 rows serves
  // rows 0 to 50, the last reading source row 100.
  const Interval rows = servedSpan(axis, {request.top, request.bottom}, image.rows);
  const Interval columns = servedSpan(axis, {request.left, request.right}, image.columns);
  if (rows.empty() || columns.empty()) return {};
  return run::tiles::TileArea{static_cast<int>(rows.begin),
                              static_cast<int>(columns.begin),
                              static_cast<int>(rows.end),
                              static_cast<int>(columns.end),
                              planes.loPlane,
                              planes.hiPlane};
}

bool readSampledArea(const run::tiles::TileArea& area, Fixed rate, int pixelBytes, PixelRows& image, uint8_t* tile,
                     int64_t tileRowBytes) noexcept {
  // An empty area counts as done and returns true; a bad rate or pixel size with something to fill
  // returns false.
  if (area.empty() || !validRate(rate) || pixelBytes < 1) return area.empty();
  const AxisMap axis = sampledAxis(rate);
  const int64_t firstSource = axis.source(area.left);
  const int64_t lastSource = axis.source(int64_t{area.right} - 1);
  std::vector<uint8_t> row;
  try {
    // One buffer holds the whole stretch of image pixels between the first and last sampled
    // column, including those the sampling skips.
    row.resize(static_cast<size_t>((lastSource - firstSource + 1) * pixelBytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  int64_t rowRead = -1;
  for (int y = area.top; y < area.bottom; ++y) {
    const int64_t sourceRow = axis.source(y);
    // At rates below 1 several tile rows come from the same image row, which is then read once and
    // reused.
    if (sourceRow != rowRead) {
      if (!image.read(static_cast<int32_t>(sourceRow), static_cast<int32_t>(firstSource),
                      static_cast<int32_t>(lastSource + 1), row.data()))
        return false;
      rowRead = sourceRow;
    }
    uint8_t* out = tile + int64_t{y - area.top} * tileRowBytes;
    for (int x = area.left; x < area.right; ++x) {
      // Pixels are copied whole, with no change of depth; the tile takes the form in which
      // image.read delivers them.
      std::memcpy(out + int64_t{x - area.left} * pixelBytes, row.data() + (axis.source(x) - firstSource) * pixelBytes,
                  static_cast<size_t>(pixelBytes));
    }
  }
  return true;
}

}  // namespace run::ports

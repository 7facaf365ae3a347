// Channel-port requests and sampled tiles under the sanitizers: what a read, a scaled read, a
// write and a sampled tile reach, every refusal, and the samples moved, over a channel that
// fails the test on any row or column outside it and memory exactly as long as the plan says.
#include "run/portable/ChannelPortGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

using run::ports::ChannelExtent;

// Drives the planning calls of channel ports and then the calls that move samples, and compares
// the result with values worked out apart from them. The struct below plays both sides of the
// port: the row source and row sink that plans run against, and the image that sampled tiles are
// read from. A test plans first, checks the return code and the rectangle the plan claims, then
// performs the plan and looks at the memory or at the channel. Sample values come from a formula
// on the index, so a sample fetched from the wrong row or column shows up as a wrong number.
struct Channel final : run::ports::ChannelRows, run::ports::ChannelWriter, run::ports::PixelRows {
  ChannelExtent extent;
  std::vector<uint16_t> samples;
  // Counts calls of read, good or bad, so the refusal test can show that no row was asked for.
  int rowsRead = 0;

  // Samples lie row after row without gaps, so row y, column x is index y * columns + x; at() and
  // write() rely on the same order.
  explicit Channel(ChannelExtent e) : extent(e), samples(static_cast<size_t>(e.rows) * e.columns) {
    // Steps of 13 modulo 256 and of 2711 modulo 32769 don't repeat a value within a channel of the
    // sizes used here, so two positions can't be mistaken for each other. The 16-bit values run
    // from 0 to 32768, not to 65535, because that is the scale the depth conversion test expects.
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<uint16_t>(e.depth == 8 ? (i * 13 + 5) & 0xFF : (i * 2711 + 5) % 32769);
  }
  uint16_t at(int y, int x) const { return samples[static_cast<size_t>(y) * extent.columns + x]; }
  // Hands out columns left up to but not including right, packed from the start of out, in the
  // channel's own depth; any change of depth has to happen in the caller. EXPECT is used because
  // ASSERT returns without a value and so can't stand in a method that returns bool.
  bool read(int32_t row, int32_t left, int32_t right, uint8_t* out) override {
    EXPECT_TRUE(row >= 0 && row < extent.rows && left >= 0 && left < right && right <= extent.columns)
        << row << " " << left << " " << right;
    ++rowsRead;
    // The product is taken before the division, giving a byte offset: the third sample of a 16-bit
    // row starts at 2 * 16 / 8 = 4.
    for (int32_t x = left; x < right; ++x) store(out + (x - left) * extent.depth / 8, at(row, x));
    return true;
  }
  void write(int32_t row, int32_t left, int32_t right, const uint8_t* in) override {
    // A failed ASSERT leaves write at once, before a sample is stored, so a row or column out of
    // range is reported without touching the vector.
    ASSERT_TRUE(row >= 0 && row < extent.rows && left >= 0 && left < right && right <= extent.columns);
    for (int32_t x = left; x < right; ++x)
      samples[static_cast<size_t>(row) * extent.columns + x] = load(in + (x - left) * extent.depth / 8);
  }
  // Inverse of store: one byte at depth 8, otherwise two bytes in the machine's own order. Tests
  // also use it to decode the memory a read has filled.
  uint16_t load(const uint8_t* p) const {
    if (extent.depth == 8) return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  void store(uint8_t* p, uint16_t v) const {
    if (extent.depth == 8) {
      *p = static_cast<uint8_t>(v);
    } else {
      // Copying bytes works at any address, whereas a store through a uint16_t pointer would need
      // an aligned one.
      std::memcpy(p, &v, 2);
    }
  }
};

// Compares the four sides exactly. Callers wrap a braced VRect in parentheses, since the commas in
// the braces would otherwise be taken as separators of macro arguments.
bool operator==(const VRect& a, const VRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Reads rect into packed memory of its own size, with guard bytes after it.
std::vector<uint8_t> readPacked(Channel& channel, const VRect& rect, const PSScaling* scaling, VRect* wrote,
                                OSErr* result) {
  // The memory is sized from the request and not from the part inside the channel, so the caller
  // must pass right >= left and bottom >= top.
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const int bytes = channel.extent.depth / 8;
  // The fill has two uses: the eight extra bytes show a write past the end, and samples that the
  // plan leaves alone still read 0xA5.
  std::vector<uint8_t> memory(static_cast<size_t>(width) * height * bytes + 8, 0xA5);
  // Strides are in bits: the distance between rows, then between columns, then the offset of the
  // first sample, then the depth. A 7-column request at depth 16 gives rows of 112 bits.
  const PixelMemoryDesc desc{memory.data(), width * channel.extent.depth, channel.extent.depth, 0,
                             channel.extent.depth};
  run::ports::ReadPlan plan;
  *result = run::ports::planRead(channel.extent, scaling, &rect, &desc, &plan);
  // Performing is skipped after a refusal so that the planner's error is what the caller sees;
  // otherwise the result of the transfer replaces noErr.
  if (*result == noErr) *result = run::ports::performRead(plan, channel);
  *wrote = plan.wrote;
  return memory;
}

// The second request starts inside a 5 by 7 channel and ends outside it. Rows 3 and 4 and columns
// 4 to 6 exist, so wrote becomes {3, 4, 5, 7} while the memory keeps the layout of the full 6 by 6
// request.
TEST(ChannelPorts, AFullReadIsTheChannelAndAPartialOneItsPartInside) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    Channel channel({5, 7, depth});
    VRect wrote;
    OSErr result;
    std::vector<uint8_t> memory = readPacked(channel, {0, 0, 5, 7}, nullptr, &wrote, &result);
    ASSERT_EQ(result, noErr);
    EXPECT_TRUE(wrote == (VRect{0, 0, 5, 7}));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(channel.load(&memory[(y * 7 + x) * depth / 8]), channel.at(y, x));
    // 35 samples fill the rectangle, so this is the first guard byte: index 35 at depth 8, index
    // 70 at depth 16.
    EXPECT_EQ(memory[35 * depth / 8], 0xA5);

    // Past the bottom-right corner: the inside part, where the memory says it lies.
    memory = readPacked(channel, {3, 4, 9, 10}, nullptr, &wrote, &result);
    ASSERT_EQ(result, noErr);
    EXPECT_TRUE(wrote == (VRect{3, 4, 5, 7}));
    for (int y = 3; y < 9; ++y)
      for (int x = 4; x < 10; ++x) {
        // A row is 6 samples wide, as requested, and not the 3 that lie inside. Row 4, column 4 is
        // therefore sample 6.
        const uint8_t* p = &memory[((y - 3) * 6 + (x - 4)) * depth / 8];
        if (y < 5 && x < 7) {
          EXPECT_EQ(channel.load(p), channel.at(y, x));
        } else {
          // Positions outside the channel are left as they were, neither zeroed nor filled with an
          // edge sample.
          EXPECT_EQ(p[0], 0xA5) << y << " " << x;
        }
      }
  }
}

// Point sampling from the top-left: a reduction by n reads every n-th sample from the first, an
// enlargement repeats each one; a scaling's offsets move both sides.
TEST(ChannelPorts, ScaledReadsSampleFromTheTopLeft) {
  Channel channel({11, 13, 8});
  struct Case {
    const char* name;
    // The source rectangle in channel coordinates comes first, then the target rectangle it is
    // mapped onto.
    PSScaling scaling;
    VRect rect;
    VRect wrote;
    int (*source)(int);  // destination coordinate to source, both axes
  };
  // In "half" the source side 12 exceeds the 11 rows, yet destination 5 reads row 10, so nothing
  // is cut. In "past the edge" destination row 6 would read row 12 and column 7 would read column
  // 14, both outside 11 by 13, which leaves 6 rows and 7 columns.
  const Case cases[] = {
      {"half", {{0, 0, 12, 14}, {0, 0, 6, 7}}, {0, 0, 6, 7}, {0, 0, 6, 7}, [](int d) { return 2 * d; }},
      {"third", {{0, 0, 12, 15}, {0, 0, 4, 5}}, {0, 0, 4, 5}, {0, 0, 4, 5}, [](int d) { return 3 * d; }},
      {"double", {{0, 0, 11, 13}, {0, 0, 22, 26}}, {0, 0, 22, 26}, {0, 0, 22, 26}, [](int d) { return d / 2; }},
      // Destination 10.. maps onto source 2..: a preview placed away from the origin.
      {"offset",
       {{2, 2, 10, 10}, {10, 10, 14, 14}},
       {10, 10, 14, 14},
       {10, 10, 14, 14},
       [](int d) { return 2 + 2 * (d - 10); }},
      // A source that reaches past the channel: the destinations whose sources lie outside are left.
      {"past the edge", {{0, 0, 20, 20}, {0, 0, 10, 10}}, {0, 0, 10, 10}, {0, 0, 6, 7}, [](int d) { return 2 * d; }},
      // The request reaches past the scaling's target: only the target is read.
      {"past the target", {{0, 0, 4, 4}, {0, 0, 2, 2}}, {0, 0, 5, 5}, {0, 0, 2, 2}, [](int d) { return 2 * d; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VRect wrote;
    OSErr result;
    const std::vector<uint8_t> memory = readPacked(channel, k.rect, &k.scaling, &wrote, &result);
    ASSERT_EQ(result, noErr);
    EXPECT_TRUE(wrote == k.wrote);
    const int width = k.rect.right - k.rect.left;
    // Only the part reported as written is compared, but the index still counts from the corner of
    // the request and by its width: "past the target" writes 2 columns into rows of 5.
    for (int y = wrote.top; y < wrote.bottom; ++y)
      for (int x = wrote.left; x < wrote.right; ++x)
        ASSERT_EQ(memory[(y - k.rect.top) * width + (x - k.rect.left)], channel.at(k.source(y), k.source(x)))
            << y << " " << x;
  }
}

// Every refusal: paramErr, nothing read, nothing written, an empty rectangle.
TEST(ChannelPorts, BadRequestsAreRefusedWithoutAByteMoved) {
  Channel channel({6, 8, 8});
  std::vector<uint8_t> memory(256, 0x5A);
  // Starting 64 bytes into the buffer leaves room in front, so a write before the start would
  // change a byte that is checked at the end.
  uint8_t* data = memory.data() + 64;
  // Valid for this channel: rows of 64 bits hold exactly its 8 columns of 8 bits. Most bad
  // descriptions below differ from it in few fields, so that one rule is what refuses them.
  const PixelMemoryDesc good{data, 64, 8, 0, 8};
  const VRect small{0, 0, 2, 8};
  struct Case {
    const char* name;
    VRect rect;
    PixelMemoryDesc desc;
    // Decides whether the scaling is passed or a null pointer. Writes take no scaling, so rows
    // that set it are tried as reads alone.
    bool scaled;
    PSScaling scaling;
  };
  const PSScaling none{};
  // INT_MAX - 7 is a multiple of 8, so the two stride rows pass the whole-byte rule and have to
  // fail on size. Row 0 lies 20 strides of 268435455 bytes below the top of the request, far more
  // than 32 bits hold. Likewise, the sides of the whole int32 range are 2^32 - 1 long, which
  // overflows a 32-bit subtraction.
  const Case cases[] = {
      {"below the channel", {6, 0, 8, 8}, good, false, none},
      {"right of it", {0, 8, 2, 16}, good, false, none},
      {"above and left", {-4, -4, 0, 0}, good, false, none},
      {"bottom above top", {2, 0, 0, 8}, good, false, none},
      {"right left of left", {0, 8, 2, 0}, good, false, none},
      {"the whole int32 range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, good, false, none},
      {"no memory", small, {nullptr, 64, 8, 0, 8}, false, none},
      {"32 bits", small, {data, 256, 32, 0, 32}, false, none},
      {"1 bit", small, {data, 8, 1, 0, 1}, false, none},
      {"no depth", small, {data, 64, 8, 0, 0}, false, none},
      {"rows not whole bytes", small, {data, 65, 8, 0, 8}, false, none},
      {"columns not whole bytes", small, {data, 96, 12, 0, 8}, false, none},
      {"offset not whole bytes", small, {data, 64, 8, 3, 8}, false, none},
      {"negative rows", small, {data, -64, 8, 0, 8}, false, none},
      {"negative offset", small, {data, 64, 8, -8, 8}, false, none},
      {"columns narrower than a sample", {0, 0, 2, 8}, {data, 128, 8, 0, 16}, false, none},
      {"rows overlap", small, {data, 32, 8, 0, 8}, false, none},
      {"rows beyond the largest transfer", {-20, 0, 2, 8}, {data, INT_MAX - 7, 8, 0, 8}, false, none},
      {"columns beyond it", {0, -20, 1, 8}, {data, 64, INT_MAX - 7, 0, 8}, false, none},
      {"empty source", small, good, true, {{0, 0, 0, 8}, {0, 0, 2, 8}}},
      {"inverted target", small, good, true, {{0, 0, 2, 8}, {2, 8, 0, 0}}},
      {"source side beyond 2^30", small, good, true, {{0, 0, INT_MAX, 8}, {0, 0, 2, 8}}},
      {"target side beyond 2^30", small, good, true, {{0, 0, 2, 8}, {INT_MIN, 0, INT_MAX, 8}}},
      {"target misses the rectangle", small, good, true, {{0, 0, 2, 8}, {50, 50, 52, 58}}},
      {"sources all outside", small, good, true, {{100, 100, 102, 108}, {0, 0, 2, 8}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run::ports::ReadPlan plan;
    EXPECT_EQ(run::ports::planRead(channel.extent, k.scaled ? &k.scaling : nullptr, &k.rect, &k.desc, &plan), paramErr);
    // A refused plan still has to carry the empty rectangle, because the next call performs it.
    EXPECT_TRUE(plan.wrote == (VRect{0, 0, 0, 0}));
    EXPECT_EQ(run::ports::performRead(plan, channel), noErr);  // an empty plan moves nothing
    if (!k.scaled) {
      run::ports::WritePlan write;
      EXPECT_EQ(run::ports::planWrite(channel.extent, &k.rect, &k.desc, &write), paramErr);
      EXPECT_TRUE(write.wrote == (VRect{0, 0, 0, 0}));
    }
  }
  // Checked after the whole table, since each refused plan was also handed to performRead.
  EXPECT_EQ(channel.rowsRead, 0);
  for (uint8_t b : memory) ASSERT_EQ(b, 0x5A);
  run::ports::ReadPlan plan;
  // The remaining refusals concern the arguments themselves: no rectangle, no memory description,
  // a channel without rows, and a depth of 12.
  EXPECT_EQ(run::ports::planRead(channel.extent, nullptr, nullptr, &good, &plan), paramErr);
  EXPECT_EQ(run::ports::planRead(channel.extent, nullptr, &small, nullptr, &plan), paramErr);
  EXPECT_EQ(run::ports::planRead({0, 8, 8}, nullptr, &small, &good, &plan), paramErr);
  EXPECT_EQ(run::ports::planRead({6, 8, 12}, nullptr, &small, &good, &plan), paramErr);
  // An empty rectangle asks for nothing: no error, nothing read.
  const VRect empty{3, 3, 3, 9};
  // Equal top and bottom count as empty and succeed, unlike the table's inverted rectangles, which
  // are an error.
  EXPECT_EQ(run::ports::planRead(channel.extent, nullptr, &empty, &good, &plan), noErr);
  EXPECT_TRUE(plan.wrote == (VRect{0, 0, 0, 0}));
}

// Strides the plug-in chooses: one plane of an interleaved buffer, rows with a gap, an offset.
TEST(ChannelPorts, OddButValidStridesPlaceEachSampleWhereTheMemorySays) {
  Channel channel({4, 5, 16});
  std::vector<uint8_t> memory(4 * 40 + 6, 0);
  // Five pixels of 6 bytes take 30 of each 40-byte row, and the offset of 2 bytes picks the second
  // 16-bit sample of each pixel.
  const PixelMemoryDesc desc{memory.data(), 40 * 8, 6 * 8, 2 * 8, 16};  // rows of 40 bytes, pixels of 6
  const VRect whole{0, 0, 4, 5};
  run::ports::ReadPlan plan;
  ASSERT_EQ(run::ports::planRead(channel.extent, nullptr, &whole, &desc, &plan), noErr);
  // The span runs from the start of the memory to the end of the last sample: offset 2, three rows
  // of 40, four pixels of 6 and the sample's own 2 bytes, 148 in all.
  EXPECT_EQ(plan.span, 2 + 3 * 40 + 4 * 6 + 2);
  ASSERT_EQ(run::ports::performRead(plan, channel), noErr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      uint16_t v;
      std::memcpy(&v, &memory[2 + y * 40 + x * 6], 2);
      EXPECT_EQ(v, channel.at(y, x));
    }
}

// Depth conversion by the interface's scales: 8 bits widened to 0..32768, 16 narrowed.
TEST(ChannelPorts, ReadsAndWritesConvertTheDepth) {
  Channel eight({2, 3, 8});
  Channel sixteen({2, 3, 16});
  std::vector<uint8_t> wide(12), narrow(6);
  const VRect whole{0, 0, 2, 3};
  const PixelMemoryDesc wideDesc{wide.data(), 48, 16, 0, 16};
  const PixelMemoryDesc narrowDesc{narrow.data(), 24, 8, 0, 8};
  run::ports::ReadPlan plan;
  ASSERT_EQ(run::ports::planRead(eight.extent, nullptr, &whole, &wideDesc, &plan), noErr);
  ASSERT_EQ(run::ports::performRead(plan, eight), noErr);
  ASSERT_EQ(run::ports::planRead(sixteen.extent, nullptr, &whole, &narrowDesc, &plan), noErr);
  ASSERT_EQ(run::ports::performRead(plan, sixteen), noErr);
  // Both directions round to nearest by adding about half the divisor. The first 8-bit sample, 5,
  // becomes (163840 + 127) / 255 = 643; the second 16-bit sample, 2716, becomes (692580 + 16384) /
  // 32768 = 21.
  for (int i = 0; i < 6; ++i) {
    uint16_t v;
    std::memcpy(&v, &wide[i * 2], 2);
    EXPECT_EQ(v, (eight.samples[i] * 32768u + 127) / 255);
    EXPECT_EQ(narrow[i], (sixteen.samples[i] * 255u + 16384) / 32768);
  }
  // A write of the 8-bit samples into the 16-bit channel, clipped at its right edge.
  const VRect past{0, 1, 2, 4};
  run::ports::WritePlan write;
  // The request covers columns 1 to 3 and the channel ends after column 2, so the third sample of
  // each memory row has no place to go.
  ASSERT_EQ(run::ports::planWrite(sixteen.extent, &past, &narrowDesc, &write), noErr);
  EXPECT_TRUE(write.wrote == (VRect{0, 1, 2, 3}));
  // Copied before the write, because column 0 lies outside the request and must keep its old
  // value.
  const std::vector<uint16_t> before = sixteen.samples;
  ASSERT_EQ(run::ports::performWrite(write, sixteen), noErr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Memory column 0 belongs to channel column 1, hence x - 1. At row 0, column 2 the stored 21
      // widens to 2699 and replaces 5427.
      const uint16_t want =
          x == 0 ? before[y * 3] : static_cast<uint16_t>((narrow[y * 3 + (x - 1)] * 32768u + 127) / 255);
      EXPECT_EQ(sixteen.at(y, x), want) << y << " " << x;
    }
}

// Sampled tiles: coordinate s reads floor(s x rate); the request is cut to the samples whose
// sources lie inside the image.
TEST(ChannelPorts, SampledTilesReadEveryRateThSample) {
  Channel channel({9, 10, 8});
  const run::tiles::ImageGeometry geometry{9, 10, 1, 1};
  struct Case {
    // A fixed-point number with 16 fraction bits, as the shift by 16 in the check below shows;
    // fixedOne / 2 enlarges to twice the size.
    Fixed rate;
    run::tiles::TileRequest request;
    run::tiles::TileArea area;
  };
  // At rate 1.5 row 5 reads floor(7.5) = 7 and row 6 would read 9, one past the last row, so 6
  // rows remain; column 6 reads 9, the last column, so 7 remain. At rate 3 the request keeps its
  // start of 1 and ends at row 3 and column 4.
  const Case cases[] = {
      {2 * fixedOne, {0, 0, 9, 10, 0, 0}, {0, 0, 5, 5, 0, 0}},
      {3 * fixedOne, {1, 1, 100, 100, 0, 0}, {1, 1, 3, 4, 0, 0}},
      {fixedOne + fixedOne / 2, {0, 0, 9, 10, 0, 0}, {0, 0, 6, 7, 0, 0}},
      {fixedOne / 2, {0, 0, 30, 30, 0, 0}, {0, 0, 18, 20, 0, 0}},
      {fixedOne / 16, {-5, -5, 2, 2, 0, 0}, {0, 0, 2, 2, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rate);
    // Clipping comes first, because the area it returns both sizes the tile and tells the reader
    // which samples to fetch.
    const run::tiles::TileArea area = run::ports::clipSampledRequest(k.request, geometry, k.rate);
    ASSERT_EQ(area, k.area);
    std::vector<uint8_t> tile(static_cast<size_t>(area.width()) * area.height());
    ASSERT_TRUE(run::ports::readSampledArea(area, k.rate, 1, channel, tile.data(), area.width()));
    // The product is formed in 64 bits, as a coordinate times a 16.16 rate can exceed 32.
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        ASSERT_EQ(
            tile[(y - area.top) * area.width() + (x - area.left)],
            channel.at(static_cast<int>((int64_t{y} * k.rate) >> 16), static_cast<int>((int64_t{x} * k.rate) >> 16)));
  }
  // Zero and negative rates give nothing, and neither does one just under a sixteenth, the
  // smallest rate accepted in the table.
  for (Fixed rate : {0, -fixedOne, fixedOne / 17, INT_MIN})
    EXPECT_TRUE(run::ports::clipSampledRequest({0, 0, 9, 10, 0, 0}, geometry, rate).empty()) << rate;
  // Request coordinates are in sampled space: at half rate row 9 reads row 4 and is kept, although
  // the image has just 9 rows. Row 18 reads row 9 and is cut.
  EXPECT_TRUE(run::ports::clipSampledRequest({9, 0, 20, 10, 0, 0}, geometry, fixedOne / 2).empty() == false);
  EXPECT_TRUE(run::ports::clipSampledRequest({18, 0, 20, 10, 0, 0}, geometry, fixedOne / 2).empty());
  // The fifth field alone empties the result; with 0 there, the same rectangle and rate gave 5 by
  // 5 in the table.
  EXPECT_TRUE(run::ports::clipSampledRequest({0, 0, 9, 10, 1, 0}, geometry, 2 * fixedOne).empty());
  // The largest rate reaches only the first sample.
  EXPECT_EQ(run::ports::clipSampledRequest({0, 0, 9, 10, 0, 0}, geometry, INT_MAX),
            (run::tiles::TileArea{0, 0, 1, 1, 0, 0}));
}

}  // namespace

// The tile geometry under the sanitizers: clipping of hostile requests, buffer growth, and the
// block copies checked byte for byte against a plain pixel-by-pixel, plane-by-plane walk.
#include "run/portable/TileGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using run::tiles::ImageGeometry;
using run::tiles::TileArea;
using run::tiles::TileRequest;

// Prefilled into buffers before a copy, so a byte the copy should have left alone can be checked
// afterwards. Numbered image bytes can take the same value, which is why whole buffers are
// compared rather than searched for it.
constexpr uint8_t kSentinel = 0xA5;

// An image whose every byte tells its position, so that a misplaced byte shows.
std::vector<uint8_t> numberedImage(const ImageGeometry& g) {
  std::vector<uint8_t> bytes(static_cast<size_t>(g.bytes()));
  // The cast keeps the low eight bits. Because 7 is odd, 256 bytes in a row all differ before the
  // pattern repeats: index 0 gives 1, index 36 gives 253, and index 37 gives 260, stored as 4.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

// The reference walk: rows, then pixels, then planes, one byte at a time.
std::vector<uint8_t> referenceCopyIn(const std::vector<uint8_t>& image, const ImageGeometry& g, const TileArea& a) {
  std::vector<uint8_t> tile;
  // Bottom and right are exclusive, hiPlane is inclusive. In a 2 x 2 image of 3 planes, row 1,
  // column 0, plane 2 is byte 1*2*3 + 0*3 + 2 = 8. The row is widened to size_t before the
  // multiplication, so the offset is not computed in int. The area must already lie inside the
  // image, as nothing is checked here.
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x)
      for (int p = a.loPlane; p <= a.hiPlane; ++p)
        tile.push_back(image[static_cast<size_t>(y) * g.columns * g.planes + static_cast<size_t>(x) * g.planes + p]);
  return tile;
}

// The inverse of referenceCopyIn: it visits the same positions in the same order and takes the
// next tile byte for each. The tile must therefore hold at least height * width * plane count
// bytes, because the index is not checked.
void referenceWriteBack(std::vector<uint8_t>& image, const ImageGeometry& g, const TileArea& a,
                        const std::vector<uint8_t>& tile) {
  size_t next = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x)
      for (int p = a.loPlane; p <= a.hiPlane; ++p)
        image[static_cast<size_t>(y) * g.columns * g.planes + static_cast<size_t>(x) * g.planes + p] = tile[next++];
}

// Takes its numbers in the same order as the request braces in the tables: top, left, bottom,
// right, low plane, high plane. Expected areas can so be read against their requests column by
// column.
TileArea area(int top, int left, int bottom, int right, int lo, int hi) {
  return TileArea{top, left, bottom, right, lo, hi};
}

TEST(TileCopy, WholeTwoByTwoImageComesInInCallersOrder) {
  const ImageGeometry g{2, 2, 3};
  const std::vector<uint8_t> image{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const TileArea a = run::tiles::clipRequest(TileRequest{0, 0, 2, 2, 0, 2}, g);
  std::vector<uint8_t> tile(12, kSentinel);
  ASSERT_TRUE(run::tiles::copyInTile(image, g, a, tile));
  EXPECT_EQ(tile, image);
  // Two columns of three planes each: 2 * 3 = 6 bytes, with no padding at the end of a row.
  EXPECT_EQ(a.rowBytes(), 6);
}

TEST(TileCopy, SinglePlaneComesInAsOneBytePerPixel) {
  const ImageGeometry g{2, 2, 3};
  const std::vector<uint8_t> image{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const TileArea a = run::tiles::clipRequest(TileRequest{0, 0, 1, 2, 1, 1}, g);
  // Two bytes more than the request needs. A tile longer than the area is accepted, and its tail
  // must keep the sentinel.
  std::vector<uint8_t> tile(4, kSentinel);
  ASSERT_TRUE(run::tiles::copyInTile(image, g, a, tile));
  // Plane 1 of the first two pixels sits at image bytes 1 and 4, which hold 2 and 5. They arrive
  // packed together, without gaps for the planes not asked for.
  EXPECT_EQ(tile, (std::vector<uint8_t>{2, 5, kSentinel, kSentinel}));
  EXPECT_EQ(a.rowBytes(), 2);
}

TEST(TileCopy, WriteBackTouchesOnlyTheAreaAndItsPlanes) {
  struct Case {
    const char* what;
    TileRequest request;
    std::vector<uint8_t> tile;
    std::vector<uint8_t> expected;  // the 2 x 2 output copy afterwards, zero at the start
  };
  // In the right-column case the two pixels start at bytes 3 and 9. Tile bytes 1, 2 land at 3 and
  // 4, and 3, 4 at 9 and 10, while bytes 5 and 11, their plane 2, stay zero.
  const std::vector<Case> cases{
      {"first row, all planes", {0, 0, 1, 2, 0, 2}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}},
      {"plane 2 only, whole image", {0, 0, 2, 2, 2, 2}, {9, 8, 7, 6}, {0, 0, 9, 0, 0, 8, 0, 0, 7, 0, 0, 6}},
      {"planes 0 and 1 of the right column", {0, 1, 2, 2, 0, 1}, {1, 2, 3, 4}, {0, 0, 0, 1, 2, 0, 0, 0, 0, 3, 4, 0}},
      {"empty rectangle writes nothing", {0, 0, 0, 0, 0, 2}, {}, std::vector<uint8_t>(12, 0)},
  };
  const ImageGeometry g{2, 2, 3};
  for (const Case& c : cases) {
    std::vector<uint8_t> output(12, 0);
    const TileArea a = run::tiles::clipRequest(c.request, g);
    // Success is expected for the empty rectangle too: nothing to write is not a refusal, even
    // with a tile of no bytes.
    EXPECT_TRUE(run::tiles::writeBackTile(output, g, a, c.tile)) << c.what;
    EXPECT_EQ(output, c.expected) << c.what;
  }
}

TEST(TileClip, RequestsAreClippedToTheImageAndItsPlanes) {
  struct Case {
    const char* what;
    TileRequest request;
    TileArea expected;
  };
  // Whatever way a request comes to nothing, the result must equal this default-built area, planes
  // included. The zero-height request, for instance, may not keep its 5s or its plane range 0 to
  // 2.
  const TileArea none{};
  // On a 23-row, 37-column, 3-plane image.
  const std::vector<Case> cases{
      {"inside", {2, 3, 10, 20, 0, 2}, area(2, 3, 10, 20, 0, 2)},
      {"the whole image", {0, 0, 23, 37, 0, 2}, area(0, 0, 23, 37, 0, 2)},
      {"past the bottom-right corner", {16, 32, 32, 48, 0, 2}, area(16, 32, 23, 37, 0, 2)},
      {"negative top-left", {-5, -7, 4, 3, 1, 1}, area(0, 0, 4, 3, 1, 1)},
      {"the widest int16 rectangle", {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX, 0, 2}, area(0, 0, 23, 37, 0, 2)},
      {"planes beyond both ends", {0, 0, 1, 1, -3, 9}, area(0, 0, 1, 1, 0, 2)},
      {"all zero (the end of a run)", {0, 0, 0, 0, 0, 0}, none},
      {"zero height (5,5,5,5)", {5, 5, 5, 5, 0, 2}, none},
      {"bottom above top", {10, 0, 4, 37, 0, 2}, none},
      {"right left of left", {0, 30, 23, 2, 0, 2}, none},
      {"hi plane below lo plane", {0, 0, 23, 37, 2, 1}, none},
      {"wholly below the image", {23, 0, 40, 37, 0, 2}, none},
      {"wholly right of the image", {0, 37, 23, 80, 0, 2}, none},
      {"wholly above, negative", {-20, 0, -1, 37, 0, 2}, none},
      {"planes wholly beyond", {0, 0, 23, 37, 3, 5}, none},
      {"planes wholly negative", {0, 0, 23, 37, -4, -1}, none},
      {"inverted int16 extremes", {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN, 2, 0}, none},
  };
  const ImageGeometry g{23, 37, 3};
  for (const Case& c : cases) {
    const TileArea a = run::tiles::clipRequest(c.request, g);
    EXPECT_EQ(a, c.expected) << c.what;
    // Holds for empty results as well, so a caller can hand any clipped area on to the copies
    // without a separate test for emptiness.
    EXPECT_TRUE(a.inside(g)) << c.what;
    if (a.empty()) {
      EXPECT_EQ(a.rowBytes(), 0) << c.what;
      EXPECT_EQ(a.bytes(), 0) << c.what;
      EXPECT_EQ(run::tiles::bufferNeed(a, g), 0) << c.what;
    }
  }
}

// Requests in the 32-bit set on images with a side beyond the int16 range: the same rules, with
// coordinates that only 32 bits can carry.
TEST(TileClip, ThirtyTwoBitRequestsOnSidesBeyondInt16) {
  struct Case {
    const char* what;
    ImageGeometry image;
    TileRequest request;
    TileArea expected;
  };
  const TileArea none{};
  // Each image has one side above 32767 and one small side, so a coordinate squeezed through 16
  // bits on either axis would show in the expected area.
  const ImageGeometry wide{64, 40000, 3}, tall{40000, 64, 3}, widest{2, 300000, 3};
  const std::vector<Case> cases{
      {"a strip past 32767 on a tall image", tall, {32704, 0, 32768, 64, 0, 2}, area(32704, 0, 32768, 64, 0, 2)},
      {"the last strip, cut at the bottom", tall, {39936, 0, 40000 + 64, 64, 0, 2}, area(39936, 0, 40000, 64, 0, 2)},
      {"a 64 x 64 tile right of column 32767", wide, {0, 39936, 64, 40000, 0, 2}, area(0, 39936, 64, 40000, 0, 2)},
      {"a tile across column 32767", wide, {0, 32700, 64, 32800, 1, 1}, area(0, 32700, 64, 32800, 1, 1)},
      {"the widest int32 rectangle",
       wide,
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 2},
       area(0, 0, 64, 40000, 0, 2)},
      {"negative and huge", tall, {-1000000, -5, 2000000000, 3, 0, 2}, area(0, 0, 40000, 3, 0, 2)},
      {"the whole of the widest image", widest, {0, 0, 2, 300000, 0, 2}, area(0, 0, 2, 300000, 0, 2)},
      {"wholly below a tall image", tall, {40000, 0, 40064, 64, 0, 2}, none},
      {"wholly right of a wide image", wide, {0, 40000, 64, 1 << 20, 0, 2}, none},
      {"wholly negative, beyond int16", wide, {-100000, -100000, -40000, -40000, 0, 2}, none},
      {"inverted int32 extremes", wide, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, 2}, none},
      {"all zero (the end of a run)", tall, {0, 0, 0, 0, 0, 0}, none},
  };
  for (const Case& c : cases) {
    const TileArea a = run::tiles::clipRequest(c.request, c.image);
    EXPECT_EQ(a, c.expected) << c.what;
    EXPECT_TRUE(a.inside(c.image)) << c.what;
    // The product is formed in 64 bits, so the check itself cannot overflow. On the widest image a
    // row is 300000 * 3 = 900000 bytes.
    EXPECT_EQ(int64_t{a.rowBytes()}, int64_t{a.width()} * a.planeCount()) << c.what;
    EXPECT_EQ(a.bytes(), int64_t{a.rowBytes()} * a.height()) << c.what;
    // Written back into the 32-bit set and asked again, the area is served unchanged.
    const VRect back = run::tiles::longRect(a);
    // A non-empty area here has planes within 0 to 2, so the int16_t casts lose nothing. An empty
    // area must clip to the same empty area again.
    EXPECT_EQ(run::tiles::clipRequest(run::tiles::requestFrom(back, int16_t(a.loPlane), int16_t(a.hiPlane)), c.image),
              a)
        << c.what;
  }
}

// The int16 set reads the same requests as the 32-bit set wherever both can carry them, and
// what goes back into it is exact on images that the int16 fields describe.
TEST(TileClip, BothCoordinateSetsAgreeWithinInt16) {
  const ImageGeometry g{23, 37, 3};
  const std::vector<Rect> requests{
      {0, 0, 23, 37}, {-5, -7, 4, 3}, {16, 32, 32, 48}, {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX},
      {5, 5, 5, 5},   {10, 0, 4, 37}, {0, 0, 0, 0}};
  for (const Rect& r : requests) {
    // Widening 16-bit fields to 32 bits is exact, so both requests start from the same numbers,
    // and any difference after clipping would come from the coordinate set alone.
    const VRect wide{r.top, r.left, r.bottom, r.right};
    const TileArea fromShort = run::tiles::clipRequest(run::tiles::requestFrom(r, 0, 2), g);
    EXPECT_EQ(fromShort, run::tiles::clipRequest(run::tiles::requestFrom(wide, 0, 2), g));
    // Must be taken from the clipped area: its edges are at most 23 and 37, which fit 16 bits
    // whatever the request held.
    const Rect back = run::tiles::shortRect(fromShort);
    const VRect backWide = run::tiles::longRect(fromShort);
    EXPECT_EQ(back.top, backWide.top);
    EXPECT_EQ(back.left, backWide.left);
    EXPECT_EQ(back.bottom, backWide.bottom);
    EXPECT_EQ(back.right, backWide.right);
  }
}

// Values outside the 16-bit range stick at its nearer end instead of wrapping: 32768 gives 32767,
// not -32768. A result of 32767 can therefore mean that side exactly or anything longer, so the
// true size has to be read elsewhere.
TEST(TileClip, ShortSizeFieldsCarryTheSideUpToTheirLimit) {
  const std::vector<std::pair<int32_t, int16_t>> sides{{0, 0},
                                                       {1, 1},
                                                       {32767, 32767},
                                                       {32768, 32767},
                                                       {40000, 32767},
                                                       {300000, 32767},
                                                       {INT32_MAX, 32767},
                                                       {-1, -1},
                                                       {INT32_MIN, INT16_MIN}};
  for (const auto& [side, carried] : sides) EXPECT_EQ(run::tiles::shortSide(side), carried) << side;
}

TEST(TileClip, AnImageThatIsNotValidServesNothing) {
  // Reaches past every edge and plane, so clipping alone would leave something of the 1000-plane
  // image and of the over-long row. For those two, an empty result has to come from the geometry
  // being refused. The row has 715827883 columns, and times 3 that is 2147483649 bytes, two more
  // than INT_MAX.
  const TileRequest everything{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX, INT16_MIN, INT16_MAX};
  for (const ImageGeometry& g : {ImageGeometry{0, 0, 3}, ImageGeometry{-4, 10, 3}, ImageGeometry{10, 10, 0},
                                 ImageGeometry{10, 10, -1}, ImageGeometry{10, 10, 1000},
                                 // a row of more bytes than an int holds
                                 ImageGeometry{1, INT32_MAX / 3 + 1, 3}}) {
    EXPECT_TRUE(run::tiles::clipRequest(everything, g).empty()) << g.rows << "x" << g.columns;
  }
}

TEST(TileBuffer, GrowsOnlyAndIsReusedForSmallerRequests) {
  // The pointer and its capacity are passed by reference and change together; null with zero is
  // the starting state.
  uint8_t* buffer = nullptr;
  int capacity = 0;
  ASSERT_TRUE(run::tiles::growTileBuffer(buffer, capacity, 0));
  EXPECT_EQ(buffer, nullptr) << "an empty request makes no buffer";

  ASSERT_TRUE(run::tiles::growTileBuffer(buffer, capacity, 16 * 16 * 3));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(capacity, 768);
  buffer[767] = 1;  // the whole capacity is usable (ASan would object otherwise)

  uint8_t* const first = buffer;
  // 5 * 16 * 3 = 240 bytes fit in the 768 already there, so the same pointer must come back and
  // the capacity must not shrink.
  ASSERT_TRUE(run::tiles::growTileBuffer(buffer, capacity, 5 * 16 * 3));
  EXPECT_EQ(buffer, first);
  EXPECT_EQ(capacity, 768);

  // One byte over the capacity is enough to force a growth, and the new capacity is exactly what
  // was asked for.
  ASSERT_TRUE(run::tiles::growTileBuffer(buffer, capacity, 769));
  EXPECT_EQ(capacity, 769);
  buffer[768] = 2;

  uint8_t* const grown = buffer;
  // INT_MAX is widened before 1 is added, as the sum would overflow an int. The capacity is an int
  // and could not record this size, so the call has to fail and leave both variables alone.
  EXPECT_FALSE(run::tiles::growTileBuffer(buffer, capacity, int64_t{INT_MAX} + 1));
  EXPECT_EQ(buffer, grown) << "a refused growth keeps the buffer";
  EXPECT_EQ(capacity, 769);
  // The buffer belongs to the caller and is released as an array.
  delete[] buffer;
}

TEST(TileBuffer, NeedCountsEveryPlaneOfTheImage) {
  const ImageGeometry g{23, 37, 3};
  // A one-plane request still gets room for all three, so a later wider plane range fits.
  EXPECT_EQ(run::tiles::bufferNeed(run::tiles::clipRequest(TileRequest{0, 0, 16, 16, 1, 1}, g), g), 16 * 16 * 3);
  // Clipping comes before sizing: rows 16 to 23 and columns 32 to 37 remain, so 7 * 5 * 3 = 105
  // bytes are needed rather than 768.
  EXPECT_EQ(run::tiles::bufferNeed(run::tiles::clipRequest(TileRequest{16, 32, 32, 48, 0, 2}, g), g), 7 * 5 * 3);
}

TEST(TileCopy, RefusesViewsThatDoNotHoldTheCopy) {
  const ImageGeometry g{4, 5, 3};
  std::vector<uint8_t> image = numberedImage(g);
  const std::vector<uint8_t> untouched = image;
  // Areas are built by hand here, since clipRequest would cut them to fit and the refusals could
  // not be reached. This one needs all 4 * 5 * 3 = 60 bytes.
  const TileArea all = area(0, 0, 4, 5, 0, 2);
  struct Case {
    const char* what;
    size_t imageBytes;
    TileArea area;
    size_t tileBytes;
  };
  // Each case breaks one condition only. The area below the image, for example, needs 2 * 5 * 3 =
  // 30 bytes, so its 60-byte tile is ample and just its bottom edge of 5 on 4 rows is wrong.
  const std::vector<Case> cases{
      {"image view one byte short", image.size() - 1, all, 60},
      {"tile one byte short", image.size(), all, 59},
      {"area below the image", image.size(), area(3, 0, 5, 5, 0, 2), 60},
      {"area right of the image", image.size(), area(0, 4, 4, 6, 0, 2), 60},
      {"area with a negative corner", image.size(), area(-1, 0, 2, 5, 0, 2), 60},
      {"plane beyond the pixel", image.size(), area(0, 0, 1, 1, 2, 3), 60},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> tile(c.tileBytes, kSentinel);
    // The span is shortened, not the vector behind it, so the refusal has to come from the view's
    // length.
    EXPECT_FALSE(run::tiles::copyInTile(std::span<const uint8_t>(image.data(), c.imageBytes), g, c.area, tile))
        << c.what;
    // A refusal must come before the first byte is copied; a partly filled tile would fail here.
    EXPECT_EQ(tile, std::vector<uint8_t>(c.tileBytes, kSentinel)) << c.what;
    EXPECT_FALSE(run::tiles::writeBackTile(std::span<uint8_t>(image.data(), c.imageBytes), g, c.area, tile)) << c.what;
    // The image is shared by the cases, so each must leave it whole. None of its 60 numbered bytes
    // equals the sentinel, which first turns up at index 60, so even one byte written from the
    // tile would show.
    EXPECT_EQ(image, untouched) << c.what;
  }
}

// The block copies against the reference walk, over whole rows, whole pixels and plane ranges,
// on images whose rows are odd lengths, and on images with a side beyond the int16 range, whose
// requests are in 32-bit coordinates near the edges.
TEST(TileCopy, BlockCopiesMatchThePixelWalk) {
  const std::vector<ImageGeometry> images{{1, 1, 3},  {23, 37, 3},   {7, 1, 3},     {1, 19, 3},
                                          {9, 11, 4}, {2, 40000, 3}, {40000, 1, 3}, {3, 32769, 1}};
  // The fixed seed repeats the same trials from run to run with a given standard library; the
  // distributions may draw differently in another one.
  std::mt19937 random(12345);
  for (const ImageGeometry& g : images) {
    const std::vector<uint8_t> input = numberedImage(g);
    // Near either end of the side, so that big images get small tiles at both edges.
    auto coordinate = [&](int limit) {
      // Reaches 3 past the edge, so clipping is exercised too. For a side of 40000 this draws -3
      // to 43, or 39957 to 40003 when mirrored from the far end.
      const int near = std::uniform_int_distribution<int>(-3, std::min(limit, 40) + 3)(random);
      return random() % 2 ? near : limit - near;
    };
    // Draws one plane too low and one too high as well, so ranges that need clipping, lie wholly
    // outside or are inverted all occur.
    auto plane = [&] { return static_cast<int16_t>(std::uniform_int_distribution<int>(-1, g.planes)(random)); };
    for (int trial = 0; trial < 400; ++trial) {
      // Opposite edges are drawn independently, so many requests are inverted and clip to nothing.
      // Braces evaluate left to right, which keeps the order of the random draws fixed.
      TileRequest request{
          coordinate(g.rows), coordinate(g.columns), coordinate(g.rows), coordinate(g.columns), plane(), plane()};
      // Every fourth trial covers full rows. Together with the full plane range below, on every
      // twelfth trial the area is one unbroken run of bytes. Images of 100 columns or more are
      // left out, which keeps their tiles small.
      if (trial % 4 == 0 && g.columns < 100) request.left = 0, request.right = g.columns;
      if (trial % 3 == 0) request.loPlane = 0, request.hiPlane = g.planes - 1;
      const TileArea a = run::tiles::clipRequest(request, g);
      // Adds the clipped area to the message of a failure in this trial, as the drawn numbers
      // appear nowhere else.
      SCOPED_TRACE(testing::Message() << g.rows << "x" << g.columns << " area " << a.top << "," << a.left << ","
                                      << a.bottom << "," << a.right << " planes " << a.loPlane << ".." << a.hiPlane);

      // In: the tile's first bytes are the walk's bytes, and the rest of the buffer keeps its
      // sentinel.
      std::vector<uint8_t> tile(static_cast<size_t>(a.bytes()) + 8, kSentinel);
      ASSERT_TRUE(run::tiles::copyInTile(input, g, a, tile));
      std::vector<uint8_t> expectedTile = referenceCopyIn(input, g, a);
      // Pads the reference with sentinels to the tile's length, so one comparison checks both the
      // copied bytes and the 8 that must stay untouched.
      expectedTile.resize(tile.size(), kSentinel);
      ASSERT_EQ(tile, expectedTile);

      // Back: numbered tile bytes land where the walk puts them; everything else is untouched.
      std::vector<uint8_t> written(static_cast<size_t>(a.bytes()));
      // Wraps after 255: index 55 gives 255 and index 56 gives 0, so neighbouring bytes still
      // differ.
      for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(200 + i);
      // Starts from sentinels rather than the input image, so bytes outside the area or of planes
      // not asked for stand out if written. The reference output begins as a copy of the same
      // state.
      std::vector<uint8_t> output(input.size(), kSentinel);
      std::vector<uint8_t> expectedOutput = output;
      ASSERT_TRUE(run::tiles::writeBackTile(output, g, a, written));
      referenceWriteBack(expectedOutput, g, a, written);
      ASSERT_EQ(output, expectedOutput);
    }
  }
}

}  // namespace

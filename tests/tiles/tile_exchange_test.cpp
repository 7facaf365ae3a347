// Runs the tile fixtures through the real DLL and checks every output byte against a reference
// computed here, on odd, single-pixel and large images; hostile requests must stay in bounds.
#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostileCases.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xC3;

// An image with guard bytes after its byteCount, which no run may touch.
struct GuardedImage {
  int rows;
  int columns;
  std::vector<uint8_t> storage;

  GuardedImage(int r, int c) : rows(r), columns(c), storage(bytes() + kGuardBytes, kGuard) {
    uint32_t state = static_cast<uint32_t>(r * 7919 + c);
    for (size_t i = 0; i < bytes(); ++i) {
      state = state * 1664525u + 1013904223u;
      storage[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  size_t bytes() const { return static_cast<size_t>(rows) * columns * 3; }
  std::vector<uint8_t> pixels() const { return {storage.begin(), storage.begin() + static_cast<ptrdiff_t>(bytes())}; }
  bool guardIntact() const {
    for (size_t i = bytes(); i < storage.size(); ++i)
      if (storage[i] != kGuard) return false;
    return true;
  }
  filterhost_image view() { return {static_cast<int>(bytes()), rows, columns, storage.data()}; }
};

// The expected output of a filter, pixel by pixel: f(row, column, input pixel, output pixel),
// with the output pixel the input pixel to begin with: the destination starts as the image.
using PixelRule = std::function<void(int, int, const uint8_t*, uint8_t*)>;

std::vector<uint8_t> reference(const GuardedImage& image, const PixelRule& rule) {
  const std::vector<uint8_t> input = image.pixels();
  std::vector<uint8_t> output = input;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.columns; ++x) {
      const size_t at = (static_cast<size_t>(y) * image.columns + x) * 3;
      rule(y, x, &input[at], &output[at]);
    }
  return output;
}

// The first byte where two images differ, for a readable failure; empty when they are equal.
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int columns) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i]) {
      const size_t pixel = i / 3;
      return "row " + std::to_string(pixel / columns) + " column " + std::to_string(pixel % columns) + " plane " +
             std::to_string(i % 3) + ": got " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
    }
  return got.size() == want.size() ? "" : "sizes differ";
}

bool heapsValid() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  for (DWORD i = 0; i < count && i < 64; ++i)
    if (!HeapValidate(heaps[i], 0, nullptr)) return false;
  return _heapchk() == _HEAPOK;
}

class TileRuns : public testing::Test {
 protected:
  void SetUp() override {
    host_ = filterhost_create();
    ASSERT_NE(host_, nullptr);
    filterhost_load_filters(host_, testsupport::fixtureFolder("tiles").c_str());
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }

  // Selects the filter of that name, whose next reapply loads and runs it, and takes a
  // reference to its module so that the test can reach the fixture's exports.
  void select(const char* name) {
    for (int i = 0; i < filterhost_filter_count(host_); ++i) {
      if (std::string(filterhost_filter_name_at(host_, i)) == name) {
        ASSERT_EQ(filterhost_select_filter(host_, i), 1);
        module_ = LoadLibraryA(filterhost_filter_module_at(host_, i));
        ASSERT_NE(module_, nullptr);
        return;
      }
    }
    FAIL() << name << " is not in the catalog";
  }

  // Runs the selected filter and checks its output against the rule and the guard bytes.
  void expectOutput(GuardedImage& image, const PixelRule& rule) {
    const std::vector<uint8_t> want = reference(image, rule);
    filterhost_image view = image.view();
    ASSERT_EQ(filterhost_reapply(host_, &view), 1);
    EXPECT_EQ(firstDifference(image.pixels(), want, image.columns), "");
    EXPECT_TRUE(image.guardIntact());
  }

  template <typename T>
  T exported(const char* name) {
    auto address = reinterpret_cast<void*>(GetProcAddress(module_, name));
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<T>(address);
  }

  filterhost_host* host_ = nullptr;
  HMODULE module_ = nullptr;
};

struct Size {
  int rows;
  int columns;
};
// Odd sizes that no tile side divides, single pixels and lines, an exact multiple, a large one.
const std::vector<Size> sizes{{23, 37}, {37, 23}, {1, 1}, {1, 40}, {40, 1}, {32, 48}, {1100, 1500}};

void invertAll(int, int, const uint8_t* in, uint8_t* out) {
  for (int p = 0; p < 3; ++p) out[p] = static_cast<uint8_t>(255 - in[p]);
}

TEST_F(TileRuns, TileByTileThroughContinueInvertsEveryPixel) {
  select("Tile Invert");
  struct Observed {
    bool tilesNotInRows;
    bool rowBytesWrong;
  };
  const auto observed = exported<const Observed* (*)()>("TileInvertObserved");
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.rows << " x " << size.columns);
    GuardedImage image(size.rows, size.columns);
    expectOutput(image, invertAll);
    // No tile is a copy: each lies in the input's and the output copy's rows, their stride apart.
    EXPECT_FALSE(observed()->tilesNotInRows);
    EXPECT_FALSE(observed()->rowBytesWrong);
  }
}

TEST_F(TileRuns, WorkInsideStartWithGrowingStripsReachesTheCallerLastStripIncluded) {
  select("Start Worker");
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.rows << " x " << size.columns);
    GuardedImage image(size.rows, size.columns);
    expectOutput(image, [](int, int, const uint8_t* in, uint8_t* out) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    });
  }
}

TEST_F(TileRuns, PlanesNoTileWritesKeepTheImage) {
  select("Green Only");
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.rows << " x " << size.columns);
    GuardedImage image(size.rows, size.columns);
    expectOutput(image, [](int, int, const uint8_t* in, uint8_t* out) { out[1] = static_cast<uint8_t>(255 - in[1]); });
  }
}

// What each hostile case must produce: the area (after clipping, written by hand here) whose
// chosen planes come out inverted; everything else of the output keeps the image.
struct HostileExpectation {
  const char* name;
  hostile::Coordinate top, left, bottom, right;
  int loPlane, hiPlane;  // hiPlane < loPlane: nothing is served
};

constexpr hostile::Coordinate zero{0, 0};
constexpr hostile::Coordinate extent{0, 1};

const std::vector<HostileExpectation> hostileExpectations{
    {"whole image", zero, zero, extent, extent, 0, 2},
    {"ten pixels past every edge", zero, zero, extent, extent, 0, 2},
    {"widest int16 rectangle", zero, zero, extent, extent, 0, 2},
    {"from row 3, column 5 to twice the size", {3, 0}, {5, 0}, extent, extent, 0, 2},
    {"planes -5 to 9", zero, zero, extent, extent, 0, 2},
    {"planes 1 to 7", zero, zero, extent, extent, 1, 2},
    {"planes 3 to 5, wholly beyond", zero, zero, zero, zero, 0, -1},
    {"hi plane below lo plane", zero, zero, zero, zero, 0, -1},
    {"bottom above top", zero, zero, zero, zero, 0, -1},
    {"right left of left", zero, zero, zero, zero, 0, -1},
    {"inverted int16 extremes", zero, zero, zero, zero, 0, -1},
    {"wholly below and right", zero, zero, zero, zero, 0, -1},
    {"wholly above and left, negative", zero, zero, zero, zero, 0, -1},
    {"planes set to 1", zero, zero, extent, extent, 0, 2},
    {"planes set to 50", zero, zero, extent, extent, 0, 2},
    {"planes set to -3", zero, zero, extent, extent, 0, 2},
    {"imageSize set to 30000 x 30000", zero, zero, extent, extent, 0, 2},
    {"imageSize set to 1 x 1", zero, zero, extent, extent, 0, 2},
    // The tile is stored in the planes it was handed out for (0), not the ones asked for later.
    {"output planes switched before write-back", zero, zero, extent, extent, 0, 0},
    // An input tile of every plane is the image's own rows, not a copy: the plug-in that
    // scribbles on it reads its scribble when it asks again.
    {"input scribbled and asked again", zero, zero, extent, extent, 0, 2},
    // Only all-zero rectangles end the continue loop; the empty tile stores nothing.
    {"empty but not zero rectangles left", zero, zero, extent, extent, 0, 2},
};

TEST_F(TileRuns, HostileRequestsAreClippedAndStayInsideTheCopies) {
  select("Hostile Requests");
  const auto use = exported<void (*)(int)>("HostileUse");
  const auto observed = exported<const hostile::Observed* (*)()>("HostileObserved");
  ASSERT_EQ(hostileExpectations.size(), static_cast<size_t>(hostile::caseCount));
  for (const Size& size : {Size{23, 37}, Size{1, 1}, Size{64, 3}}) {
    for (int i = 0; i < hostile::caseCount; ++i) {
      const HostileExpectation& e = hostileExpectations[static_cast<size_t>(i)];
      ASSERT_STREQ(e.name, hostile::cases[i].name);
      SCOPED_TRACE(testing::Message() << e.name << " on " << size.rows << " x " << size.columns);
      const int top = e.top.at(size.rows), left = e.left.at(size.columns);
      const int bottom = e.bottom.at(size.rows), right = e.right.at(size.columns);
      const bool served = top < bottom && left < right && e.loPlane <= e.hiPlane;

      use(i);
      GuardedImage image(size.rows, size.columns);
      expectOutput(image, [&](int y, int x, const uint8_t* in, uint8_t* out) {
        if (!served || y < top || y >= bottom || x < left || x >= right) return;
        const bool scribbled = hostile::cases[i].twist == hostile::Twist::scribbleInput;
        for (int p = e.loPlane; p <= e.hiPlane; ++p) out[p] = static_cast<uint8_t>(255 - (scribbled ? 0x5A : in[p]));
      });
      // A tile of every plane lies in the image's rows and has their stride; a plane range is a
      // tile of its own, packed.
      const bool everyPlane = e.loPlane == 0 && e.hiPlane == 2;
      const int32_t rowBytes = !served      ? 0
                               : everyPlane ? size.columns * 3
                                            : (right - left) * (e.hiPlane - e.loPlane + 1);
      EXPECT_EQ(observed()->inRowBytes, rowBytes);
      EXPECT_EQ(observed()->outRowBytes, rowBytes);
      if (served) {
        EXPECT_FALSE(observed()->inDataNull);
        EXPECT_FALSE(observed()->outDataNull);
      }
      EXPECT_EQ(observed()->ownAdvanceResult, 0);
      EXPECT_EQ(observed()->continuedAfterFirst, hostile::cases[i].twist == hostile::Twist::emptyNotZero);
      EXPECT_TRUE(heapsValid());
    }
  }
}

TEST_F(TileRuns, AdvanceStateOutsideARunServesNothing) {
  select("Hostile Requests");
  GuardedImage image(5, 7);
  filterhost_image view = image.view();
  ASSERT_EQ(filterhost_reapply(host_, &view), 1);
  // The plug-in kept the record's advanceState and calls it after the run has ended.
  const auto callLater = exported<int (*)()>("HostileAdvanceOutsideRun");
  EXPECT_EQ(callLater(), -50);
  EXPECT_TRUE(heapsValid());
  // The next run is served as usual.
  GuardedImage again(9, 4);
  expectOutput(again, invertAll);
}

}  // namespace

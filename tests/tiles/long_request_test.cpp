// Requests in the 32-bit rectangles of the big-document block, through the real DLL: strips,
// 64 x 64 tiles, rectangles outside the image, negative and huge ones, on images below and
// above 32767 pixels a side. The application's image lies between inaccessible pages, so a byte
// read or written outside it ends the test process, and it is made read-only whenever a run must
// leave it alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "LongCases.h"
#include "filterhost/filterhost_c.h"
#include "soak/ProcessMemory.h"
#include "support/TestSupport.h"

namespace {

using longrequests::Walk;

constexpr uint8_t kSlack = 0x5C;

// rows x columns x 3 bytes that end where an inaccessible page begins, after an inaccessible
// page and a slack of sentinel bytes that rounds the image up to whole pages.
class FencedImage {
 public:
  FencedImage(int rows, int columns) : rows_(rows), columns_(columns) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    page_ = system.dwPageSize;
    bytes_ = static_cast<size_t>(rows) * columns * 3;
    span_ = (bytes_ + page_ - 1) / page_ * page_;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span_ + 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) return;
    DWORD old = 0;
    VirtualProtect(base_, page_, PAGE_NOACCESS, &old);
    VirtualProtect(base_ + page_ + span_, page_, PAGE_NOACCESS, &old);
    pixels_ = base_ + page_ + (span_ - bytes_);
    std::memset(base_ + page_, kSlack, span_ - bytes_);
    uint32_t state = static_cast<uint32_t>(rows * 7919 + columns);
    for (size_t i = 0; i < bytes_; ++i) {
      state = state * 1664525u + 1013904223u;
      pixels_[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  ~FencedImage() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  FencedImage(const FencedImage&) = delete;
  FencedImage& operator=(const FencedImage&) = delete;

  bool made() const { return base_ != nullptr; }
  // Read-only pixels: a run that wrote them would fault.
  void setReadOnly(bool readOnly) {
    DWORD old = 0;
    VirtualProtect(base_ + page_, span_, readOnly ? PAGE_READONLY : PAGE_READWRITE, &old);
  }
  bool slackIntact() const {
    const uint8_t* slack = base_ + page_;
    return std::all_of(slack, slack + (span_ - bytes_), [](uint8_t b) { return b == kSlack; });
  }
  std::vector<uint8_t> pixels() const { return {pixels_, pixels_ + bytes_}; }
  filterhost_image view() { return {static_cast<int>(bytes_), rows_, columns_, pixels_}; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  int rows_, columns_;
  size_t page_ = 4096, bytes_ = 0, span_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* pixels_ = nullptr;
};

std::vector<uint8_t> inverted(std::vector<uint8_t> bytes) {
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(255 - b);
  return bytes;
}

std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int columns) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      const size_t pixel = i / 3;
      return "row " + std::to_string(pixel / columns) + " column " + std::to_string(pixel % columns) + " plane " +
             std::to_string(i % 3) + ": got " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
    }
  return "";
}

int tileCount(int from, int to) { return (to - from + 63) / 64; }

// The tiles of the walk that hold some of the image.
int expectedServed(Walk walk, int rows, int columns) {
  switch (walk) {
    case Walk::strips:
    case Walk::int16Strips: return tileCount(0, rows);
    case Walk::tiles64: return tileCount(0, rows) * tileCount(0, columns);
    case Walk::hugeRectangle:
    case Walk::blockRewritten: return 1;
    case Walk::flagDropped: return 1;
    case Walk::negativeOnly: return 0;
    case Walk::pastEdges: {
      auto inside = [](int extent) {
        int count = 0;
        for (int from = -100; from < extent + 100; from += 64) count += from + 64 > 0 && from < extent;
        return count;
      };
      return inside(rows) * inside(columns);
    }
  }
  return -1;
}

int expectedContinues(Walk walk, int rows, int columns) {
  if (walk == Walk::pastEdges) return tileCount(-100, rows + 100) * tileCount(-100, columns + 100);
  if (walk == Walk::negativeOnly || walk == Walk::flagDropped) return 1;
  return expectedServed(walk, rows, columns);
}

class LongRequests : public testing::Test {
 protected:
  void SetUp() override {
    host_ = filterhost_create();
    filterhost_load_filters(host_, testsupport::fixtureFolder("tiles").c_str());
    for (int i = 0; i < filterhost_filter_count(host_); ++i) {
      if (std::string(filterhost_filter_name_at(host_, i)) != "Long Requests") continue;
      index_ = i;
      module_ = LoadLibraryA(filterhost_filter_module_at(host_, i));
    }
    ASSERT_NE(module_, nullptr) << "Long Requests is not in the catalog";
    use_ = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(module_, "LongRequestsUse")));
    observed_ = reinterpret_cast<const longrequests::Observed* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module_, "LongRequestsObserved")));
    ASSERT_NE(use_, nullptr);
    ASSERT_NE(observed_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }

  // Runs the walk over the image; checks what the fixture saw of the block and the tiles.
  bool run(Walk walk, FencedImage& image) {
    use_(static_cast<int>(walk));
    // Chosen again for every run: a failed run leaves the host without a filter.
    EXPECT_EQ(filterhost_select_filter(host_, index_), 1);
    filterhost_image view = image.view();
    const bool applied = filterhost_reapply(host_, &view) == 1;
    const longrequests::Observed& seen = *observed_();
    EXPECT_EQ(seen.flagSeenInStart, 0) << "the flag starts at 0 in every run";
    EXPECT_EQ(seen.imageSize32[0], image.rows());
    EXPECT_EQ(seen.imageSize32[1], image.columns());
    const int32_t filterRect[] = {0, 0, image.rows(), image.columns()};
    EXPECT_EQ(std::memcmp(seen.filterRect32, filterRect, sizeof filterRect), 0) << "filterRect32";
    EXPECT_EQ(seen.imageSize16[0], std::min(image.rows(), 32767));
    EXPECT_EQ(seen.imageSize16[1], std::min(image.columns(), 32767));
    EXPECT_EQ(seen.rowBytesWrong, 0);
    EXPECT_EQ(seen.rectanglesDiffer, 0);
    EXPECT_TRUE(image.slackIntact());
    return applied;
  }

  filterhost_host* host_ = nullptr;
  HMODULE module_ = nullptr;
  int index_ = -1;
  void (*use_)(int) = nullptr;
  const longrequests::Observed* (*observed_)() = nullptr;
};

struct Size {
  int rows, columns;
};
// Below the int16 range, and beyond it either way, up to the largest side.
const Size sizes[] = {{23, 37}, {1, 1}, {40000, 3}, {3, 40000}, {32768, 1}, {1, 300000}};

struct WalkCase {
  const char* name;
  Walk walk;
  bool invertsAll;  // else nothing is served and the output is the image
};
const WalkCase walks[] = {
    {"strips", Walk::strips, true},
    {"64 x 64 tiles", Walk::tiles64, true},
    {"the widest int32 rectangle", Walk::hugeRectangle, true},
    {"tiles from 100 before to 100 past every edge", Walk::pastEdges, true},
    {"wholly above and left, beyond int16", Walk::negativeOnly, false},
    // The host measures requests against the image it set up, whatever the block says later.
    {"the widest rectangle after the block's sizes were rewritten", Walk::blockRewritten, true},
};

TEST_F(LongRequests, EveryWalkIsServedExactlyBelowAndAboveInt16) {
  for (const Size& size : sizes) {
    for (const WalkCase& c : walks) {
      SCOPED_TRACE(testing::Message() << c.name << " on " << size.rows << " x " << size.columns);
      FencedImage image(size.rows, size.columns);
      ASSERT_TRUE(image.made());
      const std::vector<uint8_t> before = image.pixels();
      ASSERT_TRUE(run(c.walk, image));
      const std::vector<uint8_t> want = c.invertsAll ? inverted(before) : before;
      EXPECT_EQ(firstDifference(image.pixels(), want, size.columns), "");
      EXPECT_EQ(observed_()->tilesServed, expectedServed(c.walk, size.rows, size.columns));
      EXPECT_EQ(observed_()->continues, expectedContinues(c.walk, size.rows, size.columns));
      EXPECT_STREQ(observed_()->selectors, "12345");
    }
  }
}

// A plug-in that keeps to the int16 rectangles runs as it always did on images they can name,
// and is stopped after start on any other, with finish sent and no tile exchanged: its
// read-only image is never written.
TEST_F(LongRequests, Int16PlugInsAreStoppedAfterStartOnSidesBeyondInt16) {
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.rows << " x " << size.columns);
    FencedImage image(size.rows, size.columns);
    ASSERT_TRUE(image.made());
    const std::vector<uint8_t> before = image.pixels();
    const bool nameable = size.rows <= 32767 && size.columns <= 32767;
    if (!nameable) image.setReadOnly(true);
    EXPECT_EQ(run(Walk::int16Strips, image), nameable);
    image.setReadOnly(false);
    EXPECT_EQ(filterhost_last_result(host_), nameable ? FILTERHOST_OK : FILTERHOST_IMAGE_TOO_LARGE);
    if (nameable) {
      EXPECT_EQ(firstDifference(image.pixels(), inverted(before), size.columns), "");
    } else {
      EXPECT_EQ(image.pixels(), before);
      EXPECT_STREQ(observed_()->selectors, "1235");
      EXPECT_EQ(observed_()->continues, 0);
    }
  }
}

// A plug-in that drops the flag during the run: on an image the int16 set can name its next
// requests come from the int16 rectangles (all zero here, which ends the loop, so only the first
// strip is filtered); on any other image advanceState refuses them and the run fails, its
// read-only image never written.
TEST_F(LongRequests, DroppingTheFlagOnSidesBeyondInt16FailsTheRun) {
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.rows << " x " << size.columns);
    FencedImage image(size.rows, size.columns);
    ASSERT_TRUE(image.made());
    const std::vector<uint8_t> before = image.pixels();
    const bool nameable = size.rows <= 32767 && size.columns <= 32767;
    if (!nameable) image.setReadOnly(true);
    EXPECT_EQ(run(Walk::flagDropped, image), nameable);
    image.setReadOnly(false);
    EXPECT_EQ(filterhost_last_result(host_), nameable ? FILTERHOST_OK : FILTERHOST_IMAGE_TOO_LARGE);
    std::vector<uint8_t> want = before;
    if (nameable) {
      const size_t strip = std::min<size_t>(before.size(), static_cast<size_t>(64) * size.columns * 3);
      for (size_t i = 0; i < strip; ++i) want[i] = static_cast<uint8_t>(255 - before[i]);
    }
    EXPECT_EQ(firstDifference(image.pixels(), want, size.columns), "");
  }
}

// The output copy kept from a run starts the next run of the same size as that run's image:
// pixels that run never writes keep their values, not what the last run left there.
TEST_F(LongRequests, AKeptOutputCopyStartsAsTheNextImage) {
  FencedImage first(40000, 3), second(40000, 3);
  ASSERT_TRUE(run(Walk::strips, first));
  const std::vector<uint8_t> before = second.pixels();
  ASSERT_TRUE(run(Walk::negativeOnly, second));
  EXPECT_EQ(firstDifference(second.pixels(), before, 3), "");
}

// A kept copy that the last run filled whole: a filter that then writes one plane of it finds
// the other planes as its own image holds them, also in rows only partly covered.
TEST_F(LongRequests, OnePlaneWrittenIntoAKeptCopyLeavesTheOthersAsTheImage) {
  FencedImage first(23, 37), second(23, 37);
  ASSERT_TRUE(run(Walk::strips, first));
  filterhost_host* green = filterhost_create();
  for (int i = 0; i < filterhost_filter_count(green); ++i)
    if (std::string(filterhost_filter_name_at(green, i)) == "Green Only") filterhost_select_filter(green, i);
  const std::vector<uint8_t> before = second.pixels();
  filterhost_image view = second.view();
  ASSERT_EQ(filterhost_reapply(green, &view), 1) << filterhost_last_error(green);
  filterhost_destroy(green);
  std::vector<uint8_t> want = before;
  for (size_t i = 1; i < want.size(); i += 3) want[i] = static_cast<uint8_t>(255 - before[i]);
  EXPECT_EQ(firstDifference(second.pixels(), want, 37), "");
}

// The output copy a run keeps for the next run of the same size is released by the trim call,
// by unloadFilters and by destroying the host object that ran last, not by destroying another.
TEST_F(LongRequests, TheKeptOutputCopyIsReleasedByTrimUnloadAndItsHost) {
  FencedImage image(2048, 2048);  // 12 MiB, well above the noise of the process's figure
  ASSERT_TRUE(image.made());
  const int64_t copy = 2048 * 2048 * 3;
  const int64_t margin = copy / 10;
  auto runOnce = [&](filterhost_host* host) {
    use_(static_cast<int>(Walk::strips));
    filterhost_image view = image.view();
    return filterhost_reapply(host, &view) == 1;
  };

  const int64_t before = privateBytes();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(run(Walk::strips, image));
  const int64_t kept = privateBytes();
  EXPECT_GT(kept - before, copy - margin) << "the copy stays after the run";
  ASSERT_TRUE(runOnce(host_));
  EXPECT_LT(privateBytes() - kept, margin) << "a run of the same size takes the kept copy";
  filterhost_trim_memory(host_);
  EXPECT_EQ(filterhost_last_result(host_), FILTERHOST_OK);
  EXPECT_LT(privateBytes() - before, margin) << "released by the trim call";

  ASSERT_TRUE(run(Walk::strips, image));
  filterhost_host* other = filterhost_create();
  filterhost_destroy(other);
  EXPECT_GT(privateBytes() - before, copy - margin) << "another host's end leaves it";
  filterhost_unload_filters(host_);
  EXPECT_LT(privateBytes() - before, margin) << "released by unloadFilters";

  filterhost_load_filters(host_, testsupport::fixtureFolder("tiles").c_str());
  filterhost_host* runner = filterhost_create();
  filterhost_load_filters(runner, testsupport::fixtureFolder("tiles").c_str());
  ASSERT_EQ(filterhost_select_filter(runner, index_), 1);
  ASSERT_TRUE(runOnce(runner));
  EXPECT_GT(privateBytes() - before, copy - margin);
  filterhost_destroy(runner);
  EXPECT_LT(privateBytes() - before, margin) << "released with the host that ran last";
}

}  // namespace

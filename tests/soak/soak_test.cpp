// Long runs in one process: 10,000 reapply runs of one instance, 1,000 saved-state round trips
// and 1,000 runs of plug-ins that crash, every output checked, and the process's private memory
// (and, for the crashes, its handles) compared batch by batch.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filterhost/filterhost_c.h"
#include "soak/ProcessMemory.h"
#include "support/TestSupport.h"

namespace {

constexpr int imageRows = 37;  // not a multiple of the filter's eight-row strips
constexpr int imageColumns = 29;
constexpr int imageBytes = imageRows * imageColumns * 3;
constexpr uint8_t defaultKey = 0x5A;  // the filter's own first parameter byte

// Heap growth the allocator may show with no leak at all: partly filled pages, free lists.
// One image copy leaked per run would be 3 KB a run, 30 MB over the soak.
constexpr int64_t allocatorSlack = 192 * 1024;
// What one parameter block the plug-in keeps may cost: 100 data bytes, the 12-byte handle
// record, and the allocator's headers and rounding of both blocks.
constexpr int64_t costOfKeptBlock = 100 + 12 + 2 * 64;

// Memory taken after each batch of a long run. A leak grows every batch; the platform may also
// commit memory of its own once, at any moment, which steadyGrowth leaves out.
class MemoryTrace {
 public:
  MemoryTrace() : last_(privateBytes()) {}
  bool available() const { return last_ > 0; }
  void step() {
    const int64_t now = privateBytes();
    steps_.push_back(now - last_);
    last_ = now;
  }
  int64_t total() const {
    int64_t sum = 0;
    for (int64_t s : steps_) sum += s;
    return sum;
  }
  // The growth without its largest single step.
  int64_t steadyGrowth() const {
    int64_t total = 0, largest = 0;
    for (int64_t s : steps_) {
      total += s;
      largest = std::max(largest, s);
    }
    return total - largest;
  }
  std::string describe() const {
    std::string text = "growth per batch:";
    for (int64_t s : steps_) text += " " + std::to_string(s);
    return text;
  }

 private:
  int64_t last_;
  std::vector<int64_t> steps_;
};

std::vector<uint8_t> testImage() {
  std::vector<uint8_t> pixels(imageBytes);
  for (int i = 0; i < imageBytes; ++i) pixels[i] = static_cast<uint8_t>(i * 31 + i / 7);
  return pixels;
}

std::vector<uint8_t> xored(const std::vector<uint8_t>& pixels, uint8_t key) {
  std::vector<uint8_t> out(pixels);
  for (uint8_t& byte : out) byte ^= key;
  return out;
}

struct HostCloser {
  void operator()(filterhost_host* host) const { filterhost_destroy(host); }
};
using Host = std::unique_ptr<filterhost_host, HostCloser>;

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    host.reset(filterhost_create());
    filterhost_unload_filters(host.get());
    filterhost_load_filters(host.get(), testsupport::fixtureFolder("soak").c_str());
    for (int i = 0; i < filterhost_filter_count(host.get()); ++i) {
      if (std::strcmp(filterhost_filter_name_at(host.get(), i), "Soak XOR") == 0) index = i;
    }
    ASSERT_GE(index, 0) << "the soak filter was not catalogued";
    modulePath = filterhost_filter_module_at(host.get(), index);
    ASSERT_EQ(filterhost_select_filter(host.get(), index), 1);
  }
  void TearDown() override { filterhost_unload_filters(host.get()); }

  // Runs the held filter over a fresh copy of the test image and checks every byte.
  void runAndCheck(filterhost_host* on, uint8_t key, int run) {
    std::vector<uint8_t> pixels = input;
    filterhost_image image{imageBytes, imageRows, imageColumns, pixels.data()};
    ASSERT_EQ(filterhost_reapply(on, &image), 1) << "run " << run;
    ASSERT_EQ(pixels, xored(input, key)) << "run " << run;
  }

  // The plug-in's count of the parameter blocks it made; its module stays loaded while an
  // instance holds it.
  int32_t keptBlocks() {
    HMODULE module = GetModuleHandleA(modulePath.c_str());
    if (module == nullptr) return -1;
    auto count = reinterpret_cast<int32_t (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "soakKeptBlocks")));
    return count ? count() : -1;
  }

  Host host;
  int index = -1;
  std::string modulePath;
  const std::vector<uint8_t> input = testImage();
};

TEST_F(Soak, TenThousandReappliesKeepTheirOutputAndMemory) {
  // The first runs load the instance, make the plug-in's block and grow the tile buffers.
  for (int run = 0; run < 50; ++run) ASSERT_NO_FATAL_FAILURE(runAndCheck(host.get(), defaultKey, run));
  const int32_t blocksBefore = keptBlocks();
  MemoryTrace memory;
  ASSERT_TRUE(memory.available()) << "no memory figure from the platform";

  for (int batch = 0; batch < 10; ++batch) {
    for (int run = batch * 1000; run < (batch + 1) * 1000; ++run) {
      ASSERT_NO_FATAL_FAILURE(runAndCheck(host.get(), defaultKey, run));
    }
    memory.step();
  }

  // The plug-in made its block in the first run and never again: the parameters survive.
  EXPECT_EQ(blocksBefore, 1);
  EXPECT_EQ(keptBlocks(), blocksBefore);
  EXPECT_LE(memory.steadyGrowth(), allocatorSlack) << memory.describe();
}

TEST_F(Soak, ThousandStateRoundTripsKeepTheirBytesAndMemory) {
  ASSERT_NO_FATAL_FAILURE(runAndCheck(host.get(), defaultKey, 0));
  unsigned char* saved = nullptr;
  int savedSize = 0;
  filterhost_get_state(host.get(), &saved, &savedSize);
  ASSERT_NE(saved, nullptr);
  ASSERT_GE(savedSize, 112);
  const std::vector<uint8_t> original(saved, saved + savedSize);
  filterhost_free_state(saved);
  int32_t parameterLength = 0;
  std::memcpy(&parameterLength, &original[4], 4);
  ASSERT_EQ(parameterLength, 100) << "the plug-in's block is 100 bytes";
  const size_t keyOffset = 8;                   // the first parameter byte
  const size_t idOffset = original.size() - 4;  // savedInstanceId, the last field

  Host restored(filterhost_create());
  // One round trip: a blob with its own key and its own saved id (so that no earlier restore
  // answers for it), restored into a host, run, and saved again.
  auto roundTrip = [&](int trip) {
    std::vector<uint8_t> blob = original;
    const uint8_t key = static_cast<uint8_t>(1 + trip % 255);
    blob[keyOffset] = key;
    const int32_t savedId = 1000000 + trip;
    std::memcpy(&blob[idOffset], &savedId, 4);

    ASSERT_EQ(filterhost_set_state(restored.get(), blob.data()), 0) << "trip " << trip;
    ASSERT_STREQ(filterhost_filter_name(restored.get()), "Soak XOR") << "trip " << trip;
    ASSERT_NO_FATAL_FAILURE(runAndCheck(restored.get(), key, trip));

    unsigned char* again = nullptr;
    int againSize = 0;
    filterhost_get_state(restored.get(), &again, &againSize);
    ASSERT_NE(again, nullptr) << "trip " << trip;
    const std::vector<uint8_t> resaved(again, again + againSize);
    filterhost_free_state(again);
    // Everything but the saved id comes back byte for byte: parameters, path and name.
    ASSERT_EQ(resaved.size(), blob.size()) << "trip " << trip;
    ASSERT_TRUE(std::equal(blob.begin(), blob.begin() + idOffset, resaved.begin())) << "trip " << trip;
  };

  for (int trip = 0; trip < 20; ++trip) ASSERT_NO_FATAL_FAILURE(roundTrip(trip));
  const int32_t blocksBefore = keptBlocks();
  MemoryTrace memory;
  ASSERT_TRUE(memory.available()) << "no memory figure from the platform";

  for (int batch = 0; batch < 10; ++batch) {
    for (int trip = 20 + batch * 100; trip < 20 + (batch + 1) * 100; ++trip) {
      ASSERT_NO_FATAL_FAILURE(roundTrip(trip));
    }
    if (batch < 9) memory.step();
  }

  // Each restore loads an instance of its own and gives it a block with the saved bytes, which
  // the plug-in keeps as its own; the plug-in makes none.
  EXPECT_EQ(keptBlocks(), blocksBefore);
  const int64_t blocksMade = 1000;
  // Unloading gives back what the host holds per instance (the restore cache's copies of the
  // blobs among it); the blocks stay, as the plug-in never disposes of them.
  filterhost_unload_filters(host.get());
  memory.step();
  EXPECT_LE(memory.total(), blocksMade * costOfKeptBlock + allocatorSlack) << memory.describe();
}

TEST(FaultSoak, ThousandCrashingRunsKeepMemoryAndHandlesFlat) {
  // Crashes of every kind that needs no window, each selector in turn: a stack overflow, a C++
  // exception, a raised code and two hardware faults.
  const char* filters[] = {"Crash Stack Overflow", "Crash C++ Exception", "Crash Raised Code", "Crash Null Write",
                           "Crash Divide By Zero"};
  Host host(filterhost_create());
  const std::string folder = testsupport::fixtureFolder("faults");
  // The test holds the module itself, so that each batch's reload does not run the module's own
  // start-up again: a statically linked C++ runtime allocates an exception pool at every load and
  // never frees it, which is the plug-in's cost, not the host's.
  HMODULE pinned = LoadLibraryA((folder + "\\fault_kinds.8bf").c_str());
  ASSERT_NE(pinned, nullptr);
  std::vector<uint8_t> pixels = testImage();
  const std::vector<uint8_t> original = pixels;
  // Quarantined instances stay until unloadFilters, by design: each batch ends with a reload, so
  // that what is measured is whatever a crash leaves behind beyond them.
  auto batch = [&](int first, int runs) {
    filterhost_unload_filters(host.get());
    filterhost_load_filters(host.get(), folder.c_str());
    ASSERT_EQ(filterhost_filter_count(host.get()), 8);
    for (int run = first; run < first + runs; ++run) {
      const char* filter = filters[run % 5];
      const std::string place = std::to_string(run / 5 % 5 + 1);
      SetEnvironmentVariableA("FILTERHOST_FAULT_AT", place.c_str());
      int index = -1;
      for (int i = 0; i < filterhost_filter_count(host.get()); ++i) {
        if (std::strcmp(filterhost_filter_name_at(host.get(), i), filter) == 0) index = i;
      }
      ASSERT_EQ(filterhost_select_filter(host.get(), index), 1) << filter;
      filterhost_image image{imageBytes, imageRows, imageColumns, pixels.data()};
      ASSERT_EQ(filterhost_reapply(host.get(), &image), 0) << "run " << run << ", " << filter;
      ASSERT_EQ(filterhost_last_result(host.get()), FILTERHOST_PLUGIN_FAULT) << "run " << run;
      ASSERT_EQ(pixels, original) << "run " << run;
    }
    SetEnvironmentVariableA("FILTERHOST_FAULT_AT", nullptr);
  };
  // The first batch makes the plug-in stack, grows the tables and commits what the crashes touch.
  ASSERT_NO_FATAL_FAILURE(batch(0, 50));
  MemoryTrace memory;
  ASSERT_TRUE(memory.available()) << "no memory figure from the platform";
  const int64_t handlesBefore = handleCount();
  std::string handleSteps;
  int64_t handlesGrowth = 0;
  for (int b = 0; b < 10; ++b) {
    ASSERT_NO_FATAL_FAILURE(batch(50 + b * 100, 100));
    memory.step();
    const int64_t handles = handleCount();
    handleSteps += " " + std::to_string(handles);
    handlesGrowth = handles - handlesBefore;
  }
  filterhost_unload_filters(host.get());
  FreeLibrary(pinned);
  std::printf("1000 crashing runs: private bytes %s; handles %lld then%s\n", memory.describe().c_str(),
              static_cast<long long>(handlesBefore), handleSteps.c_str());
  EXPECT_LE(memory.steadyGrowth(), allocatorSlack) << memory.describe();
  ASSERT_GT(handlesBefore, 0) << "no handle figure from the platform";
  EXPECT_LE(handlesGrowth, 4) << "handles before: " << handlesBefore << ", per batch:" << handleSteps;
}

}  // namespace

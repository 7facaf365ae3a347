// The same images out of process: a host whose filters run in a worker, and the 32-bit build of
// the fixture (which always runs in the 32-bit worker), give every layout and depth, padded and
// bottom-up rows and a selection, byte for byte what a run in this process gives (which
// layout_run_test checks against the documented conversions), touch nothing outside the rows,
// and refuse what a run here refuses, with the same words.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "GuardedImage.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

// The 32-bit fixtures, from the worker's sub-build; empty when the build has none.
std::string folder32() {
  const std::string bin = testsupport::binFolder();
  const std::string folder = bin.substr(0, bin.find_last_of("\\/")) + "\\worker32\\fixtures\\layouts";
  return GetFileAttributesA((folder + "\\layout_invert.8bf").c_str()) != INVALID_FILE_ATTRIBUTES ? folder : "";
}

// A host running the fixtures of one address size (the catalog is the process's: filters are
// told apart by it).
class Host {
 public:
  Host(bool isolated, int addressBits = 64) : host_(filterhost_create()), addressBits_(addressBits) {
    if (isolated) filterhost_set_isolation(host_, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
    const std::string folder = addressBits == 32 ? folder32() : testsupport::fixtureFolder("layouts");
    filterhost_load_filters(host_, folder.c_str());
  }
  ~Host() {
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool run(const std::string& filter, const filterhost_image_description& image) {
    for (int i = 0; i < filterhost_filter_count(host_); ++i)
      if (filter == filterhost_filter_name_at(host_, i) &&
          filterhost_filter_address_bits_at(host_, i) == addressBits_) {
        filterhost_select_filter(host_, i);
        return filterhost_reapply_image(host_, &image, nullptr) != 0;
      }
    ADD_FAILURE() << "no filter " << filter;
    return false;
  }
  std::string lastError() const { return filterhost_last_error(host_); }

 private:
  filterhost_host* host_;
  int addressBits_;
};

std::vector<uint8_t> bytesOf(const GuardedImage& image) {
  return {image.block.data(), image.block.data() + image.block.size()};
}

struct Outcome {
  bool ran;
  std::string error;
  std::vector<uint8_t> bytes;
  bool paddingIntact;
};

// One image, made afresh for each host from the same seed, run with an optional mask of
// partial values (rows in the image's order, padded).
Outcome runOn(Host& host, const std::string& filter, int layout, int bits, bool bottomUp, bool atStart, bool masked) {
  const int width = 13, height = 9, maskPadding = 3;
  GuardedImage image(width, height, layout, bits, 5, bottomUp, atStart);
  GuardedBlock mask(static_cast<size_t>(width + maskPadding) * height, !atStart);
  if (masked) {
    for (size_t i = 0; i < mask.size(); ++i) mask.data()[i] = static_cast<uint8_t>(i * 37 % 256);
    image.description.mask = mask.data();
    image.description.maskRowBytes = width + maskPadding;
  }
  const bool ran = host.run(filter, image.description);
  return {ran, ran ? std::string() : host.lastError(), bytesOf(image), image.paddingIntact()};
}

// Every fixture, layout, depth and row order, each without and with a mask, at alternating guards.
void compareWithThisProcess(Host& local, Host& remote) {
  const char* const filters[] = {"Layout Invert", "Layout Invert 8-bit", "Layout Invert Opaque", "Layout Invert Grey"};
  const int layouts[] = {FILTERHOST_LAYOUT_RGB,  FILTERHOST_LAYOUT_BGR,  FILTERHOST_LAYOUT_RGBA,
                         FILTERHOST_LAYOUT_BGRA, FILTERHOST_LAYOUT_GREY, FILTERHOST_LAYOUT_GREY_ALPHA};
  int ranCount = 0, refusedCount = 0;
  for (const char* filter : filters)
    for (int layout : layouts)
      for (int bits : {8, 16})
        for (bool bottomUp : {false, true})
          for (bool masked : {false, true}) {
            SCOPED_TRACE(std::string(filter) + " layout " + std::to_string(layout) + " bits " + std::to_string(bits) +
                         (bottomUp ? " bottom-up" : " top-down") + (masked ? " masked" : ""));
            const bool atStart = masked != bottomUp;
            const Outcome here = runOn(local, filter, layout, bits, bottomUp, atStart, masked);
            const Outcome there = runOn(remote, filter, layout, bits, bottomUp, atStart, masked);
            EXPECT_EQ(there.ran, here.ran);
            EXPECT_EQ(there.error, here.error);
            EXPECT_TRUE(there.bytes == here.bytes) << "the worker's result differs from this process's";
            EXPECT_TRUE(there.paddingIntact);
            (here.ran ? ranCount : refusedCount)++;
          }
  // The table covers both outcomes: the grey-only filter refuses the colour layouts.
  EXPECT_GT(ranCount, 0);
  EXPECT_EQ(refusedCount, 4 * 2 * 2 * 2);
}

TEST(LayoutsOutOfProcess, EveryLayoutDepthAndMaskGivesTheBytesOfARunInThisProcess) {
  Host local(false);
  Host isolated(true);
  compareWithThisProcess(local, isolated);
}

TEST(LayoutsOutOfProcess, The32BitWorkerGivesTheSameBytes) {
  if (folder32().empty()) GTEST_SKIP() << "no 32-bit fixtures in this build";
  Host local(false);
  Host thirtyTwo(false, 32);
  compareWithThisProcess(local, thirtyTwo);
}

// A run that fails in the worker leaves the application's bytes as they were: the section is
// copied back only after a completed run.
TEST(LayoutsOutOfProcess, ARefusedRunChangesNoByte) {
  Host isolated(true);
  GuardedImage image(7, 4, FILTERHOST_LAYOUT_BGRA, 8, 4, true, true);
  const std::vector<uint8_t> before = bytesOf(image);
  EXPECT_FALSE(isolated.run("Layout Invert Grey", image.description));
  EXPECT_NE(isolated.lastError().find("takes no image mode this image can be given in"), std::string::npos)
      << isolated.lastError();
  EXPECT_EQ(bytesOf(image), before);
}

}  // namespace

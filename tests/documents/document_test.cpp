// The readable document: filters that read the image through documentInfo and its channel ports
// (full size, scaled, at the other depth, through the suite), through tiles sampled at inputRate
// and maskRate, and write through the ports, on every form: grey and RGB, with transparency, 16
// bits, with a selection. Channel Check makes its own checks against the image it fetched (and
// makes every refused request), answering the number of a failed one; its result and the
// previews' are checked here against the application's image. Run in this process and again out
// of process, and with the fixtures' 32-bit build, which runs in the 32-bit worker.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

// Odd sides, so that a reduction by 2 or 3 has a short last row and column.
constexpr int kWidth = 37, kHeight = 29;

struct Form {
  const char* name;
  int layout;
  int bits;
  int channels;
  bool mask;
};
const Form kForms[] = {
    {"RGB", FILTERHOST_LAYOUT_RGB, 8, 3, false},
    {"RGBA with transparency", FILTERHOST_LAYOUT_RGBA, 8, 4, false},
    {"RGB 16-bit", FILTERHOST_LAYOUT_RGB, 16, 3, false},
    {"grey", FILTERHOST_LAYOUT_GREY, 8, 1, false},
    {"RGB with a selection", FILTERHOST_LAYOUT_RGB, 8, 3, true},
    {"RGBA 16-bit with a selection", FILTERHOST_LAYOUT_RGBA, 16, 4, true},
};

struct Image {
  Form form;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> mask;

  Image(const Form& f, uint32_t seed) : form(f), bytes(rowBytes() * kHeight) {
    uint32_t state = seed * 2654435761u;
    for (uint8_t& b : bytes) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(state >> 24);
    }
    if (f.mask) {
      mask.resize(static_cast<size_t>(kWidth) * kHeight);
      for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i * 7);
    }
  }
  size_t rowBytes() const { return static_cast<size_t>(kWidth) * form.channels * form.bits / 8; }
  uint32_t sample(int y, int x, int c) const {
    const size_t at = y * rowBytes() + (static_cast<size_t>(x) * form.channels + c) * form.bits / 8;
    if (form.bits == 8) return bytes[at];
    uint16_t v;
    std::memcpy(&v, &bytes[at], 2);
    return v;
  }
  uint32_t maskAt(int y, int x) const { return mask.empty() ? 255 : mask[static_cast<size_t>(y) * kWidth + x]; }
  filterhost_image_description description() {
    filterhost_image_description d{};
    d.width = kWidth;
    d.height = kHeight;
    d.rowBytes = static_cast<int>(rowBytes());
    d.layout = form.layout;
    d.bitsPerChannel = form.bits;
    d.pixels = bytes.data();
    if (!mask.empty()) {
      d.mask = mask.data();
      d.maskRowBytes = kWidth;
    }
    return d;
  }
};

// The interface's 16-bit samples run 0..32768: a value that goes to the plug-in and back.
uint32_t toPlugin(uint32_t v, int bits) { return bits == 8 ? v : (v * 32768 + 32767) / 65535; }
uint32_t fromPlugin(uint32_t p, int bits) { return bits == 8 ? p : (p * 65535 + 16384) / 32768; }
uint32_t roundTrip(uint32_t v, int bits) { return fromPlugin(toPlugin(v, bits), bits); }
uint32_t inverted(uint32_t v, int bits) { return fromPlugin((bits == 8 ? 255 : 32768) - toPlugin(v, bits), bits); }
uint32_t blend(uint32_t now, uint32_t old, uint32_t m) { return (now * m + old * (255 - m) + 127) / 255; }

// The first sample where after differs from what the filter wrote (written(y, x, c), or nothing
// where it wrote nothing), blended by the selection; "" when there is none.
using Written = std::function<bool(int y, int x, int c, uint32_t* value)>;
std::string firstDifference(const Image& before, const Image& after, const Written& written) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < before.form.channels; ++c) {
        const uint32_t old = before.sample(y, x, c);
        uint32_t now = old;
        const uint32_t expected = written(y, x, c, &now) ? blend(now, old, before.maskAt(y, x)) : old;
        if (after.sample(y, x, c) != expected)
          return "row " + std::to_string(y) + " column " + std::to_string(x) + " channel " + std::to_string(c) +
                 ": got " + std::to_string(after.sample(y, x, c)) + ", want " + std::to_string(expected);
      }
  return "";
}

// The fixtures of one address size: this build's, or the 32-bit ones of the worker's sub-build
// (empty when the build has none).
std::string fixtures(int addressBits) {
  if (addressBits == 64) return testsupport::fixtureFolder("documents");
  const std::string bin = testsupport::binFolder();
  const std::string folder = bin.substr(0, bin.find_last_of("\\/")) + "\\worker32\\fixtures\\documents";
  return GetFileAttributesA((folder + "\\documents_readers.8bf").c_str()) != INVALID_FILE_ATTRIBUTES ? folder : "";
}

class Documents : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const std::string folder = fixtures(GetParam());
    if (folder.empty()) GTEST_SKIP() << "no 32-bit fixtures in this build";
    host_ = filterhost_create();
    ASSERT_NE(host_, nullptr);
    filterhost_load_filters(host_, folder.c_str());
  }
  void TearDown() override {
    if (host_ == nullptr) return;
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }
  // Applies the filter; true when the run succeeded (its failed check is in the message).
  bool apply(const char* filter, Image& image) {
    for (int i = 0; i < filterhost_filter_count(host_); ++i)
      if (std::string(filterhost_filter_name_at(host_, i)) == filter &&
          filterhost_filter_address_bits_at(host_, i) == GetParam()) {
        filterhost_select_filter(host_, i);
        const filterhost_image_description d = image.description();
        const bool applied = filterhost_reapply_image(host_, &d, nullptr) == 1;
        EXPECT_TRUE(applied) << filter << ": " << filterhost_last_error(host_);
        return applied;
      }
    ADD_FAILURE() << "no filter " << filter;
    return false;
  }
  filterhost_host* host_ = nullptr;
};

// Every read, sampled tile and refusal checks out inside the filter, and what it wrote through
// the write ports (each channel inverted) is the result. Twice on one host, so that the second
// run's ports are its own.
TEST_P(Documents, ChannelCheckReadsTheImageThroughItsPortsAndWritesThroughThem) {
  for (const Form& form : kForms) {
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << form.name << ", image " << seed);
      Image image(form, seed);
      const Image before = image;
      ASSERT_TRUE(apply("Channel Check", image));
      EXPECT_EQ(firstDifference(before, image,
                                [&](int y, int x, int c, uint32_t* v) {
                                  *v = inverted(before.sample(y, x, c), form.bits);
                                  return true;
                                }),
                "");
    }
  }
}

// A preview at 1/2: the image's every second sample of every second row in the top-left part,
// the rest as it was, whichever way the filter read it.
TEST_P(Documents, PreviewsAtHalfSizeHoldEverySecondSample) {
  const int partRows = (kHeight + 1) / 2, partColumns = (kWidth + 1) / 2;
  for (const char* filter : {"Scaled Preview", "Suite Preview", "Sampled Preview"}) {
    for (const Form& form : kForms) {
      SCOPED_TRACE(testing::Message() << filter << ", " << form.name);
      Image image(form, 3);
      const Image before = image;
      ASSERT_TRUE(apply(filter, image));
      EXPECT_EQ(firstDifference(before, image,
                                [&](int y, int x, int c, uint32_t* v) {
                                  if (y >= partRows || x >= partColumns) return false;
                                  *v = roundTrip(before.sample(2 * y, 2 * x, c), form.bits);
                                  return true;
                                }),
                "");
    }
  }
}

// A port kept past its run, used from outside any run: refused, nothing written. In this
// process only: the filter's module is the test's to call.
TEST(DocumentPorts, APortKeptPastItsRunIsRefused) {
  filterhost_host* host = filterhost_create();
  ASSERT_NE(host, nullptr);
  const std::string folder = testsupport::fixtureFolder("documents");
  filterhost_load_filters(host, folder.c_str());
  bool ran = false;
  for (int i = 0; i < filterhost_filter_count(host); ++i)
    if (std::string(filterhost_filter_name_at(host, i)) == "Channel Check") {
      filterhost_select_filter(host, i);
      Image image(kForms[0], 4);
      const filterhost_image_description d = image.description();
      ran = filterhost_reapply_image(host, &d, nullptr) == 1;
      EXPECT_TRUE(ran) << filterhost_last_error(host);
    }
  ASSERT_TRUE(ran);
  HMODULE module = GetModuleHandleA((folder + "\\documents_readers.8bf").c_str());
  ASSERT_NE(module, nullptr);
  auto read = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "readThroughKeptPort")));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read(), -50);  // paramErr, and no guard byte changed
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

INSTANTIATE_TEST_SUITE_P(AddressSizes, Documents, testing::Values(64, 32),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Bit"; });

}  // namespace

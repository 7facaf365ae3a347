// What the destination holds: it starts as the image, so that a filter that writes only part of
// it, changes outData in place or writes only some bytes of its tiles leaves every other sample
// exactly as it was, in every form the plug-in takes; unless its property list says not to copy
// the source, when the rest is zero. Run in this process and again out of process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr int kBoxTop = 10, kBoxLeft = 20, kBoxBottom = 20, kBoxRight = 40;  // as the fixture

struct Form {
  const char* name;
  int layout;
  int bits;
  int channels;
};
const Form kRgb{"RGB", FILTERHOST_LAYOUT_RGB, 8, 3};
const Form kRgba{"RGBA", FILTERHOST_LAYOUT_RGBA, 8, 4};
const Form kBgra{"BGRA", FILTERHOST_LAYOUT_BGRA, 8, 4};
const Form kRgb16{"RGB 16-bit", FILTERHOST_LAYOUT_RGB, 16, 3};

// An image as an application holds it, packed rows, every sample different from its neighbours.
struct Image {
  Form form;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> mask;  // empty: no selection

  explicit Image(const Form& f, uint32_t seed = 1) : form(f), bytes(rowBytes() * kHeight) {
    uint32_t state = seed * 2654435761u;
    for (uint8_t& b : bytes) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(state >> 24);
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

// The documented conversions: the plug-in gets 16 bits as 0..32768, and inverts as max - v.
uint32_t inverted(uint32_t v, int bits) {
  if (bits == 8) return 255 - v;
  const uint32_t plugin = (v * 32768 + 32767) / 65535;
  return ((32768 - plugin) * 65535 + 16384) / 32768;
}

bool inBox(int y, int x) { return y >= kBoxTop && y < kBoxBottom && x >= kBoxLeft && x < kBoxRight; }

// The first sample where the image differs from want(y, x, channel, before), or "".
std::string firstDifference(const Image& before, const Image& after,
                            const std::function<uint32_t(int, int, int, uint32_t)>& want) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < before.form.channels; ++c) {
        const uint32_t expected = want(y, x, c, before.sample(y, x, c));
        if (after.sample(y, x, c) != expected)
          return "row " + std::to_string(y) + " column " + std::to_string(x) + " channel " + std::to_string(c) +
                 ": got " + std::to_string(after.sample(y, x, c)) + ", want " + std::to_string(expected);
      }
  return "";
}

class Destination : public testing::Test {
 protected:
  void SetUp() override {
    host_ = filterhost_create();
    ASSERT_NE(host_, nullptr);
    filterhost_load_filters(host_, testsupport::fixtureFolder("tiles").c_str());
  }
  void TearDown() override {
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }
  // A filter that faulted is run again only once the filters are loaded afresh.
  void reload() {
    filterhost_unload_filters(host_);
    filterhost_load_filters(host_, testsupport::fixtureFolder("tiles").c_str());
  }
  // Runs the filter on the image as described; the run's filterhost_result, -1 when no such filter.
  int run(const char* filter, const filterhost_image_description& d) {
    for (int i = 0; i < filterhost_filter_count(host_); ++i)
      if (std::string(filterhost_filter_name_at(host_, i)) == filter) {
        filterhost_select_filter(host_, i);
        filterhost_reapply_image(host_, &d, nullptr);
        return filterhost_last_result(host_);
      }
    ADD_FAILURE() << "no filter " << filter;
    return -1;
  }
  // Applies the filter to the image; true when the run succeeded.
  bool apply(const char* filter, Image& image) {
    for (int i = 0; i < filterhost_filter_count(host_); ++i)
      if (std::string(filterhost_filter_name_at(host_, i)) == filter) {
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

// The box inverted, every other sample as it was: the watermark case. Each form runs twice on
// one host, on two images, so that the second run's copy is the one the first run kept.
TEST_F(Destination, AFilterThatWritesOnlyABoxKeepsTheRestOfTheImage) {
  for (const Form& form : {kRgb, kRgba, kRgb16, kBgra}) {
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << form.name << ", image " << seed);
      Image image(form, seed);
      const Image before = image;
      ASSERT_TRUE(apply("Box Writer", image));
      EXPECT_EQ(
          firstDifference(before, image,
                          [&](int y, int x, int, uint32_t v) { return inBox(y, x) ? inverted(v, form.bits) : v; }),
          "");
    }
  }
}

// What this host gave before: the box, and zero (black, transparent) everywhere else. The check
// above must refuse it.
TEST_F(Destination, TheOldBlackResultFailsTheBoxCheck) {
  Image image(kRgba);
  const Image before = image;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 4; ++c) {
        uint8_t& b = image.bytes[image.rowBytes() * y + static_cast<size_t>(x) * 4 + c];
        b = inBox(y, x) ? static_cast<uint8_t>(255 - b) : 0;
      }
  EXPECT_NE(
      firstDifference(before, image, [&](int y, int x, int, uint32_t v) { return inBox(y, x) ? inverted(v, 8) : v; }),
      "");
}

// A selection blends the box; outside it nothing changes, not even by a round trip.
TEST_F(Destination, AMaskedBoxBlendsOnlyTheBox) {
  for (const Form& form : {kRgb, kRgb16}) {
    SCOPED_TRACE(form.name);
    Image image(form);
    image.mask.resize(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < image.mask.size(); ++i) image.mask[i] = static_cast<uint8_t>(i * 7);
    const Image before = image;
    ASSERT_TRUE(apply("Box Writer", image));
    EXPECT_EQ(firstDifference(before, image,
                              [&](int y, int x, int, uint32_t v) {
                                if (!inBox(y, x)) return v;
                                const uint32_t m = before.mask[static_cast<size_t>(y) * kWidth + x];
                                return (inverted(v, form.bits) * m + v * (255 - m) + 127) / 255;
                              }),
              "");
  }
}

// outData holds the image itself: inverting it in place, with no input, inverts the image.
TEST_F(Destination, OutDataChangedInPlaceWithoutInputIsTheImageChanged) {
  for (const Form& form : {kRgb, kRgba, kRgb16, kBgra}) {
    SCOPED_TRACE(form.name);
    Image image(form);
    const Image before = image;
    ASSERT_TRUE(apply("Invert In Place", image));
    EXPECT_EQ(firstDifference(before, image, [&](int, int, int, uint32_t v) { return inverted(v, form.bits); }), "");
  }
}

// The odd bytes of each tile row are never written: they keep the image's bytes.
TEST_F(Destination, BytesATileLeavesUnwrittenKeepTheImage) {
  for (const Form& form : {kRgb, kRgba}) {
    SCOPED_TRACE(form.name);
    Image image(form);
    const Image before = image;
    ASSERT_TRUE(apply("Every Other Byte", image));
    EXPECT_EQ(
        firstDifference(before, image,
                        [&](int, int x, int c, uint32_t v) { return (x * form.channels + c) % 2 == 0 ? 255 - v : v; }),
        "");
  }
}

// "Don't copy source to destination": what no output tile wrote is zero in every channel.
TEST_F(Destination, WithoutTheCopyTheRestIsZero) {
  for (const Form& form : {kRgb, kRgba, kRgb16}) {
    SCOPED_TRACE(form.name);
    Image first(form, 3);
    ASSERT_TRUE(apply("Box Writer", first));  // leaves a kept copy that holds an image
    Image image(form);
    const Image before = image;
    ASSERT_TRUE(apply("No Copy Box", image));
    EXPECT_EQ(firstDifference(before, image,
                              [&](int y, int x, int, uint32_t v) { return inBox(y, x) ? inverted(v, form.bits) : 0u; }),
              "");
  }
}

// Each filter case is read from its own 'fici' entry, for the copy and for the transparency:
// whether the plug-in gets the alpha plane (else alpha is kept as it is), whether the rest of the
// destination starts as the image or as zeros, and whether the case can be filtered at all. The
// plug-in writes filterCase x 10 into the first sample of each strip of the box.
TEST_F(Destination, EachFilterCaseTakesItsOwnEntry) {
  struct Case {
    const char* filter;
    const Form& form;
    bool selection;
    int filterCase;  // 0: refused, the image untouched
    bool alphaGiven;
    bool copies;
  };
  const Case cases[] = {
      {"Case Box A", kRgb, false, 1, false, true},   {"Case Box A", kRgb, true, 2, false, false},
      {"Case Box A", kRgba, false, 4, true, true},   {"Case Box A", kRgba, true, 7, false, true},
      {"Case Box B", kRgb, false, 1, false, false},  {"Case Box B", kRgb, true, 2, false, true},
      {"Case Box B", kRgba, false, 6, false, false}, {"Case Box B", kRgba, true, 5, true, false},
      {"Case Box C", kRgb, false, 0, false, false},  {"Case Box C", kRgb, true, 2, false, true},
      {"Case Box C", kRgba, false, 0, false, false}, {"Case Box C", kRgba, true, 5, true, true},
      {"Case Box A", kBgra, false, 4, true, true},   {"Case Box B", kBgra, false, 6, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << ", " << c.form.name << (c.selection ? ", selection" : ""));
    Image image(c.form);
    if (c.selection) {
      image.mask.resize(static_cast<size_t>(kWidth) * kHeight);
      for (size_t i = 0; i < image.mask.size(); ++i) image.mask[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    const Image before = image;
    const int result = run(c.filter, image.description());
    if (c.filterCase == 0) {
      EXPECT_EQ(result, FILTERHOST_REFUSED_ARGUMENT);
      EXPECT_EQ(image.bytes, before.bytes);
      continue;
    }
    ASSERT_EQ(result, FILTERHOST_OK) << filterhost_last_error(host_);
    const int alphaChannel = c.form.channels == 4 ? 3 : -1;
    EXPECT_EQ(firstDifference(before, image,
                              [&](int y, int x, int channel, uint32_t v) {
                                if (channel == alphaChannel && !c.alphaGiven) return v;
                                // The plug-in's first plane is the red one, wherever the layout keeps it.
                                const int redChannel = c.form.layout == FILTERHOST_LAYOUT_BGRA ? 2 : 0;
                                uint32_t out = inBox(y, x) ? 255 - v : (c.copies ? v : 0u);
                                if (inBox(y, x) && (y - kBoxTop) % 2 == 0 && x == kBoxLeft && channel == redChannel)
                                  out = static_cast<uint32_t>(c.filterCase * 10);
                                if (!c.selection) return out;
                                const uint32_t m = before.mask[static_cast<size_t>(y) * kWidth + x];
                                return (out * m + v * (255 - m) + 127) / 255;
                              }),
              "");
  }
}

// Writes into the destination beside the tiles asked for (the rows above and below, pixels left
// and right) touch only the run's own copy: a successful run changes the box and nothing else,
// and a run that faults, fails or is cancelled after such writes changes nothing at all.
TEST_F(Destination, WritesBesideTheTilesNeverReachTheImage) {
  struct Case {
    const char* filter;
    int result;
  };
  const Case cases[] = {
      {"Stray Writer", FILTERHOST_OK},
      {"Stray Fault", FILTERHOST_PLUGIN_FAULT},
      {"Stray Error", FILTERHOST_PLUGIN_ERROR},
      {"Stray Cancel", FILTERHOST_CANCELLED},
  };
  filterhost_set_abort_callback(
      host_, [](void*) { return 1; }, nullptr);
  for (const Case& c : cases) {
    for (const Form& form : {kRgb, kRgba, kRgb16, kBgra}) {
      SCOPED_TRACE(testing::Message() << c.filter << ", " << form.name);
      reload();
      Image image(form);
      const Image before = image;
      EXPECT_EQ(run(c.filter, image.description()), c.result) << filterhost_last_error(host_);
      if (c.result != FILTERHOST_OK) {
        EXPECT_EQ(image.bytes, before.bytes);
        continue;
      }
      EXPECT_EQ(
          firstDifference(before, image,
                          [&](int y, int x, int, uint32_t v) { return inBox(y, x) ? inverted(v, form.bits) : v; }),
          "");
    }
  }
}

// A plug-in's inData is its to read. One that writes into each input tile after its output (as
// the fixture does) writes a copy of the run's own where inData is one: the converted tile in
// this process (16 bits, BGRA), the worker's copy of the rows out of process; the result is the
// box inverted and nothing else, on a fresh copy and on a kept one. In this process an image the
// plug-in takes as it is is its inData itself; the published plug-ins never write it
// (tests/peers).
TEST_F(Destination, WritingIntoACopysInDataChangesOnlyTheOutput) {
  struct Case {
    const Form& form;
    bool outOfProcess;
  };
  const Case cases[] = {{kRgb16, false}, {kBgra, false}, {kRgb, true}, {kRgba, true}, {kRgb16, true}, {kBgra, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form.name << (c.outOfProcess ? ", out of process" : ""));
    reload();
    filterhost_set_isolation(host_,
                             c.outOfProcess ? FILTERHOST_ISOLATION_OUT_OF_PROCESS : FILTERHOST_ISOLATION_IN_PROCESS);
    for (uint32_t seed : {1u, 2u}) {  // the second run finds the first one's kept copies
      Image image(c.form, seed);
      const Image before = image;
      ASSERT_EQ(run("In Data Writer", image.description()), FILTERHOST_OK) << filterhost_last_error(host_);
      EXPECT_EQ(
          firstDifference(before, image,
                          [&](int y, int x, int, uint32_t v) { return inBox(y, x) ? inverted(v, c.form.bits) : v; }),
          "");
    }
  }
}

}  // namespace

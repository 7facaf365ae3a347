// The run's copies against the least a host must do, side by side in one program: two warm
// memcpy passes of the image (into a copy and back, what keeps the application's image
// untouched until a run succeeds), and for a first run the same two passes with the copy a
// fresh block, its page faults paid. Timed: reapplies of the copy-through filter in strips and
// in 64 x 64 tiles, the same as first runs, the strips out of process against in process, and
// the strips on the other layouts an application may hold, whose tiles are converted.
//   destination_benchmark [side] [rounds]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "filterhost/filterhost_c.h"

namespace {

using bench::median;
using bench::seconds;

// Two warm passes: the image into a kept buffer and back.
struct TwoPasses {
  explicit TwoPasses(size_t size) : copy(size) {}
  double operator()(std::vector<unsigned char>& image) {
    const double begin = seconds();
    std::memcpy(copy.data(), image.data(), image.size());
    std::memcpy(image.data(), copy.data(), image.size());
    return seconds() - begin;
  }
  std::vector<unsigned char> copy;
};

// The same two passes through a fresh zero-filled block, made and released in the round.
double twoPassesFresh(std::vector<unsigned char>& image) {
  const double begin = seconds();
  auto* copy = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, image.size()));
  if (copy == nullptr) return -1;
  std::memcpy(copy, image.data(), image.size());
  std::memcpy(image.data(), copy, image.size());
  LocalFree(copy);
  return seconds() - begin;
}

// One filter on one image description through its own host; each run is checked to leave the
// image as it was (a copy-through), padding included.
class Runs {
 public:
  Runs(const char* filter, int side, int layout, int bitsPerChannel, bool bottomUp, int padding, bool outOfProcess)
      : host_(filterhost_create()) {
    if (outOfProcess) filterhost_set_isolation(host_, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
    filterhost_load_filters(host_, bench::fixtureFolder().c_str());
    const int index = bench::indexOfFilter(host_, filter);
    selected_ = index >= 0 && filterhost_select_filter(host_, index) != 0;
    const int channels = layout == FILTERHOST_LAYOUT_RGB || layout == FILTERHOST_LAYOUT_BGR ? 3
                         : layout == FILTERHOST_LAYOUT_GREY                                 ? 1
                                                                                            : 4;
    view_.width = view_.height = side;
    view_.rowBytes = side * channels * bitsPerChannel / 8 + padding;
    view_.bottomUp = bottomUp ? 1 : 0;
    view_.layout = layout;
    view_.bitsPerChannel = bitsPerChannel;
    pixels_.resize(static_cast<size_t>(view_.rowBytes) * side);
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<unsigned char>(i * 31 + i / 977);
    original_ = pixels_;
    view_.pixels = pixels_.data();
  }
  ~Runs() {
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  // The time of one reapply (a first run when the kept copy is released beforehand, untimed);
  // -1 when it failed or changed a byte.
  double operator()(bool first = false) {
    if (!selected_) return -1;
    if (first) filterhost_trim_memory(host_);
    const double begin = seconds();
    if (!filterhost_reapply_image(host_, &view_, nullptr)) {
      std::fprintf(stderr, "run failed: %s\n", filterhost_last_error(host_));
      return -1;
    }
    const double took = seconds() - begin;
    return pixels_ == original_ ? took : -1;
  }
  size_t bytes() const { return pixels_.size(); }

 private:
  filterhost_host* host_;
  bool selected_ = false;
  filterhost_image_description view_{};
  std::vector<unsigned char> pixels_, original_;
};

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  if (side < 1 || side > 16000 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [side 1..16000] [rounds >= 1]\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> image(static_cast<size_t>(side) * side * 3);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 31 + i / 977);
  TwoPasses twoPasses(image.size());

  const char* strips = "Copy Through Strips";
  const char* tiles = "Copy Through Tiles";
  Runs rgbStrips(strips, side, FILTERHOST_LAYOUT_RGB, 8, false, 0, false);
  Runs rgbTiles(tiles, side, FILTERHOST_LAYOUT_RGB, 8, false, 0, false);
  Runs isolatedStrips(strips, side, FILTERHOST_LAYOUT_RGB, 8, false, 0, true);
  struct Layout {
    const char* name;
    Runs runs;
  };
  Layout layouts[] = {
      {"BGRA, bottom-up, 64 bytes padding", {strips, side, FILTERHOST_LAYOUT_BGRA, 8, true, 64, false}},
      {"BGR", {strips, side, FILTERHOST_LAYOUT_BGR, 8, false, 0, false}},
      {"RGBA", {strips, side, FILTERHOST_LAYOUT_RGBA, 8, false, 0, false}},
      {"grey (widened to RGB)", {strips, side, FILTERHOST_LAYOUT_GREY, 8, false, 0, false}},
      {"RGB, padded rows (tiles in place)", {strips, side, FILTERHOST_LAYOUT_RGB, 8, false, 64, false}},
  };
  constexpr int layoutCount = sizeof layouts / sizeof layouts[0];

  enum { passes, freshPasses, stripsAgain, tilesAgain, stripsFirst, tilesFirst, isolated, inProcess, fixed };
  std::vector<double> times[fixed + layoutCount];
  // Rounds alternate the references and the runs, so that all see the same machine; the first
  // warms pages, loads the plug-ins and starts the worker, and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    double t[fixed + layoutCount];
    t[passes] = twoPasses(image);
    t[freshPasses] = twoPassesFresh(image);
    t[stripsFirst] = rgbStrips(true);
    t[stripsAgain] = rgbStrips();
    t[tilesFirst] = rgbTiles(true);
    t[tilesAgain] = rgbTiles();
    // In and out of process take turns at going first.
    if (round % 2 == 0) t[inProcess] = rgbStrips();
    t[isolated] = isolatedStrips();
    if (round % 2 != 0) t[inProcess] = rgbStrips();
    for (int i = 0; i < layoutCount; ++i) t[fixed + i] = layouts[i].runs();
    for (double value : t) {
      if (value < 0) {
        std::fprintf(stderr, "a run failed or did not copy the image through\n");
        return 1;
      }
    }
    if (round == 0) continue;
    for (int i = 0; i < fixed + layoutCount; ++i) times[i].push_back(t[i]);
  }
  double m[fixed + layoutCount];
  for (int i = 0; i < fixed + layoutCount; ++i) m[i] = median(times[i]);

  std::printf("image %d x %d RGB (%.1f MB), medians of %d alternating rounds, %lu cores\n", side, side,
              static_cast<double>(image.size()) / 1e6, rounds, bench::coreCount());
  std::printf("two warm memcpy passes                     %8.2f ms\n", m[passes] * 1e3);
  std::printf("two passes, through a fresh block          %8.2f ms\n", m[freshPasses] * 1e3);
  auto row = [](const char* what, double run, double reference, const char* against, const char* target) {
    std::printf("%-42s %8.2f ms  %5.2f x %s%s%s\n", what, run * 1e3, run / reference, against,
                *target ? "  target " : "", target);
  };
  row("reapply, strips", m[stripsAgain], m[passes], "two passes", "<= 1.2");
  row("reapply, 64 x 64 tiles", m[tilesAgain], m[passes], "two passes", "<= 1.3");
  row("first run, strips", m[stripsFirst], m[freshPasses], "fresh-block passes", "<= 1.0");
  row("first run, 64 x 64 tiles", m[tilesFirst], m[freshPasses], "fresh-block passes", "");
  row("reapply, strips, out of process", m[isolated], m[inProcess], "in process", "<= 1.1");
  for (int i = 0; i < layoutCount; ++i) {
    const std::string what = std::string("reapply, strips, ") + layouts[i].name;
    const double share = static_cast<double>(layouts[i].runs.bytes()) / static_cast<double>(image.size());
    const double reference = m[passes] * share;
    row(what.c_str(), m[fixed + i], reference, "two passes of its bytes", "");
  }
  return 0;
}

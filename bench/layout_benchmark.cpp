// Times whole runs of the copy-through filters on a bottom-up 8-bit BGRA image with padded rows,
// as a Windows application holds a 32-bit bitmap, against five plain memcpy passes of the same
// bytes, and prints the ratios. The filters take 8-bit RGB: each input tile is converted from the
// application's pixels, the output copy is RGB, and the write-back converts it into BGRA rows
// (alpha kept as it was).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "filterhost/filterhost_c.h"

namespace {

using bench::median;
using bench::seconds;
using bench::WarmPasses;

constexpr int rowPadding = 64;

class FilterRuns {
 public:
  FilterRuns(const char* name, std::vector<unsigned char>& image, int side)
      : host_(name), original_(image), image_(image) {
    view_.width = side;
    view_.height = side;
    view_.rowBytes = side * 4 + rowPadding;
    view_.bottomUp = 1;
    view_.layout = FILTERHOST_LAYOUT_BGRA;
    view_.bitsPerChannel = 8;
    view_.pixels = image.data();
  }

  // The time of one reapply; -1 if it failed or changed a byte (padding included).
  double operator()() {
    if (!host_.selected()) return -1;
    const double begin = seconds();
    if (!filterhost_reapply_image(host_.get(), &view_, nullptr)) return -1;
    const double took = seconds() - begin;
    return image_ == original_ ? took : -1;
  }

 private:
  bench::FixtureHost host_;
  filterhost_image_description view_{};
  const std::vector<unsigned char> original_;
  std::vector<unsigned char>& image_;
};

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  if (side < 1 || side > 16000 || repeats < 1) {
    std::fprintf(stderr, "usage: %s [side 1..16000] [repeats >= 1]\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> image(static_cast<size_t>(side) * (side * 4 + rowPadding));
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 31 + i / 977);

  WarmPasses warmPasses(image.size());
  FilterRuns stripRuns("Copy Through Strips", image, side);
  FilterRuns tileRuns("Copy Through Tiles", image, side);
  std::vector<double> warmTimes, stripTimes, tileTimes;
  bool failed = false;
  for (int round = 0; round < repeats + 1 && !failed; ++round) {
    const double w = warmPasses(image), s = stripRuns(), t = tileRuns();
    failed = s < 0 || t < 0;
    if (round == 0) continue;
    warmTimes.push_back(w);
    stripTimes.push_back(s);
    tileTimes.push_back(t);
  }
  if (failed) {
    std::fprintf(stderr, "a run failed or did not copy the image through\n");
    return 1;
  }
  const double warm = median(warmTimes), strips = median(stripTimes), tiles = median(tileTimes);
  std::printf("BGRA %d x %d, bottom-up, rows of %d bytes (%.1f MB), median of %d, %lu cores\n", side, side,
              side * 4 + rowPadding, static_cast<double>(image.size()) / 1e6, repeats, bench::coreCount());
  std::printf("five warm memcpy passes  %8.2f ms\n", warm * 1e3);
  std::printf("full-width strips        %8.2f ms  %.2f to the passes\n", strips * 1e3, strips / warm);
  std::printf("64 x 64 tiles            %8.2f ms  %.2f to the passes\n", tiles * 1e3, tiles / warm);
  return 0;
}

// Times whole filter runs of the copy-through filter through the DLL against five plain memcpy
// passes of the same image and prints the ratios: reapplies, which find the output copy kept
// from the run before, against five warm passes; first runs, which make it afresh, against five
// passes with two fresh copies, as a run made them before it read tiles straight from the
// application's image; and the 32-bit coordinate set against the int16 one.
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

// A block as a run makes each of its two image copies: fresh, zero-filled, released at the end.
class FreshBlock {
 public:
  explicit FreshBlock(size_t size) : bytes_(static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, size))) {}
  ~FreshBlock() {
    if (bytes_ != nullptr) LocalFree(bytes_);
  }
  FreshBlock(const FreshBlock&) = delete;
  FreshBlock& operator=(const FreshBlock&) = delete;
  unsigned char* get() const { return bytes_; }

 private:
  unsigned char* bytes_;
};

// The same five passes, but the input and output copies are what a run must make: two fresh
// zero-filled LocalAlloc blocks per round, released at its end, so the first write into each
// page is paid for as a run pays it. The two middle buffers stay warm, as the tile buffers do.
struct FreshPasses {
  explicit FreshPasses(size_t size) : b(size), c(size) {}
  double operator()(std::vector<unsigned char>& image) {
    const size_t size = image.size();
    const double begin = seconds();
    {
      FreshBlock input(size), output(size);
      if (input.get() == nullptr || output.get() == nullptr) return -1;
      std::memcpy(input.get(), image.data(), size);
      std::memcpy(b.data(), input.get(), size);
      std::memcpy(c.data(), b.data(), size);
      std::memcpy(output.get(), c.data(), size);
      std::memcpy(image.data(), output.get(), size);
    }
    return seconds() - begin;
  }
  std::vector<unsigned char> b, c;
};

// One host per filter, so that each keeps its instance loaded across the rounds.
class FilterRuns {
 public:
  FilterRuns(const char* name, std::vector<unsigned char>& image, int side)
      : host_(name), view_{static_cast<int>(image.size()), side, side, image.data()}, original_(image), image_(image) {}

  // The time of one reapply; -1 if it failed or changed a byte. A first run does not find the
  // output copy of the run before: the library's kept copy is released beforehand, untimed.
  double operator()(bool first = false) {
    if (!host_.selected()) return -1;
    if (first) filterhost_trim_memory(host_.get());
    const double begin = seconds();
    if (!filterhost_reapply(host_.get(), &view_)) return -1;
    const double took = seconds() - begin;
    return image_ == original_ ? took : -1;
  }

 private:
  bench::FixtureHost host_;
  filterhost_image view_;
  const std::vector<unsigned char> original_;
  std::vector<unsigned char>& image_;
};

void printRatio(const char* what, double run, double reference, const char* against, double target) {
  std::printf("%-28s %8.2f ms  %.2f to %s (target <= %.1f)\n", what, run * 1e3, run / reference, against, target);
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  if (side < 1 || side > 26754 || repeats < 1) {
    std::fprintf(stderr, "usage: %s [side 1..26754] [repeats >= 1]\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> image(static_cast<size_t>(side) * side * 3);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 31 + i / 977);

  // Rounds interleave the references and the runs, so that all of them see the same machine;
  // the first round warms pages and loads the plug-ins, and is not counted.
  WarmPasses warmPasses(image.size());
  FreshPasses freshPasses(image.size());
  FilterRuns strips("Copy Through Strips", image, side), tiles("Copy Through Tiles", image, side);
  FilterRuns strips32("Copy Through Strips 32", image, side), tiles32("Copy Through Tiles 32", image, side);
  enum { warm, fresh, stripsAgain, tilesAgain, strips32Again, tiles32Again, stripsFirst, tilesFirst, count };
  std::vector<double> times[count];
  bool failed = false;
  for (int round = 0; round < repeats + 1 && !failed; ++round) {
    double t[count];
    t[warm] = warmPasses(image);
    t[fresh] = freshPasses(image);
    // The two coordinate sets take turns at going first, so that neither always follows the
    // first run, which leaves the kept copy freshly touched.
    const bool int16First = round % 2 == 0;
    t[stripsFirst] = strips(true);
    if (int16First) t[stripsAgain] = strips();
    t[strips32Again] = strips32();
    if (!int16First) t[stripsAgain] = strips();
    t[tilesFirst] = tiles(true);
    if (int16First) t[tilesAgain] = tiles();
    t[tiles32Again] = tiles32();
    if (!int16First) t[tilesAgain] = tiles();
    for (double value : t) failed = failed || value < 0;
    if (round == 0) continue;
    for (int i = 0; i < count; ++i) times[i].push_back(t[i]);
  }
  if (failed) {
    std::fprintf(stderr, "a run failed or did not copy the image through\n");
    return 1;
  }
  double m[count];
  for (int i = 0; i < count; ++i) m[i] = median(times[i]);

  std::printf("image %d x %d (%.1f MB), median of %d, %lu cores\n", side, side, static_cast<double>(image.size()) / 1e6,
              repeats, bench::coreCount());
  std::printf("five warm memcpy passes             %8.2f ms\n", m[warm] * 1e3);
  std::printf("five passes, two into fresh blocks  %8.2f ms\n", m[fresh] * 1e3);
  printRatio("reapply, strips", m[stripsAgain], m[warm], "warm passes", 1.1);
  printRatio("reapply, 64 x 64 tiles", m[tilesAgain], m[warm], "warm passes", 1.3);
  printRatio("first run, strips", m[stripsFirst], m[fresh], "fresh-copy passes", 0.7);
  printRatio("first run, 64 x 64 tiles", m[tilesFirst], m[fresh], "fresh-copy passes", 0.7);
  std::printf("%-28s %8.2f ms  %.3f to the int16 set\n", "reapply, strips, 32-bit", m[strips32Again] * 1e3,
              m[strips32Again] / m[stripsAgain]);
  std::printf("%-28s %8.2f ms  %.3f to the int16 set\n", "reapply, tiles, 32-bit", m[tiles32Again] * 1e3,
              m[tiles32Again] / m[tilesAgain]);
  return 0;
}

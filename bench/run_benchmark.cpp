// Times whole filter runs of the copy-through filter through the DLL against five plain memcpy
// passes of the same image, the copies a run cannot avoid, and prints the ratios.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "filterhost/filterhost_c.h"

namespace {

using bench::median;
using bench::seconds;

// A block as a run makes each of its two image copies: fresh, zero-filled, released at the end.
class FreshBlock {
 public:
  explicit FreshBlock(size_t size)
      : bytes_(static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, size))) {}
  ~FreshBlock() {
    if (bytes_ != nullptr) LocalFree(bytes_);
  }
  FreshBlock(const FreshBlock&) = delete;
  FreshBlock& operator=(const FreshBlock&) = delete;
  unsigned char* get() const { return bytes_; }

 private:
  unsigned char* bytes_;
};

// The five copies of one run (input copy, tile in, the plug-in's copy, write-back, output copy)
// as plain memcpy passes over buffers kept warm between rounds: the reference of the original
// targets.
struct WarmPasses {
  explicit WarmPasses(size_t size) : a(size), b(size), c(size), d(size) {}
  double operator()(std::vector<unsigned char>& image) {
    const size_t size = image.size();
    const double begin = seconds();
    std::memcpy(a.data(), image.data(), size);
    std::memcpy(b.data(), a.data(), size);
    std::memcpy(c.data(), b.data(), size);
    std::memcpy(d.data(), c.data(), size);
    std::memcpy(image.data(), d.data(), size);
    return seconds() - begin;
  }
  std::vector<unsigned char> a, b, c, d;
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

// What the two fresh blocks add to two passes: made, each written once, released, less the
// same two passes into a warm buffer.
struct FreshBlockCost {
  explicit FreshBlockCost(size_t size) : sink(size, 1) {}
  double operator()(const std::vector<unsigned char>& image) {
    const size_t size = image.size();
    double begin = seconds();
    {
      FreshBlock input(size), output(size);
      if (input.get() == nullptr || output.get() == nullptr) return -1;
      std::memcpy(input.get(), image.data(), size);
      std::memcpy(output.get(), image.data(), size);
    }
    const double fresh = seconds() - begin;
    begin = seconds();
    std::memcpy(sink.data(), image.data(), size);
    std::memcpy(sink.data(), image.data(), size);
    return fresh - (seconds() - begin);
  }
  std::vector<unsigned char> sink;
};

// One host per filter, so that each keeps its instance loaded across the rounds.
class FilterRuns {
 public:
  FilterRuns(const char* name, std::vector<unsigned char>& image, int side)
      : host_(filterhost_create()),
        view_{static_cast<int>(image.size()), side, side, image.data()},
        original_(image),
        image_(image) {
    filterhost_load_filters(host_, bench::fixtureFolder().c_str());
    for (int i = 0; i < filterhost_filter_count(host_); ++i)
      if (std::strcmp(filterhost_filter_name_at(host_, i), name) == 0)
        selected_ = filterhost_select_filter(host_, i) != 0;
  }
  ~FilterRuns() {
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }
  FilterRuns(const FilterRuns&) = delete;
  FilterRuns& operator=(const FilterRuns&) = delete;

  // The time of one reapply; -1 if it failed or changed a byte.
  double operator()() {
    if (!selected_) return -1;
    const double begin = seconds();
    if (!filterhost_reapply(host_, &view_)) return -1;
    const double took = seconds() - begin;
    return image_ == original_ ? took : -1;
  }

 private:
  filterhost_host* host_;
  filterhost_image view_;
  bool selected_ = false;
  const std::vector<unsigned char> original_;
  std::vector<unsigned char>& image_;
};

void printRun(const char* what, double run, double warm, double fresh, double warmTarget) {
  std::printf("%-20s %8.2f ms  %.2f to warm passes (target <= %.1f)  %.2f to fresh-copy passes\n",
              what, run * 1e3, run / warm, warmTarget, run / fresh);
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  if (side < 1 || side > 32767 || int64_t{side} * side * 3 > INT32_MAX || repeats < 1) {
    std::fprintf(stderr, "usage: %s [side 1..26754] [repeats >= 1]\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> image(static_cast<size_t>(side) * side * 3);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 31 + i / 977);

  // Rounds interleave the references and the runs, so that all of them see the same machine;
  // the first round warms pages and loads the plug-in, and is not counted.
  WarmPasses warmPasses(image.size());
  FreshPasses freshPasses(image.size());
  FreshBlockCost freshBlockCost(image.size());
  FilterRuns stripRuns("Copy Through Strips", image, side);
  FilterRuns tileRuns("Copy Through Tiles", image, side);
  std::vector<double> warmTimes, freshTimes, blockTimes, stripTimes, tileTimes;
  bool failed = false;
  for (int round = 0; round < repeats + 1 && !failed; ++round) {
    const double w = warmPasses(image), f = freshPasses(image), b = freshBlockCost(image);
    const double s = stripRuns(), t = tileRuns();
    failed = f < 0 || s < 0 || t < 0;
    if (round == 0) continue;
    warmTimes.push_back(w);
    freshTimes.push_back(f);
    blockTimes.push_back(b);
    stripTimes.push_back(s);
    tileTimes.push_back(t);
  }
  if (failed) {
    std::fprintf(stderr, "a run failed or did not copy the image through\n");
    return 1;
  }
  const double warm = median(warmTimes), fresh = median(freshTimes), blocks = median(blockTimes);
  const double strips = median(stripTimes), tiles = median(tileTimes);

  std::printf("image %d x %d (%.1f MB), median of %d, %lu cores\n", side, side,
              static_cast<double>(image.size()) / 1e6, repeats, bench::coreCount());
  std::printf("five warm memcpy passes             %8.2f ms\n", warm * 1e3);
  std::printf("five passes, two into fresh blocks  %8.2f ms\n", fresh * 1e3);
  printRun("full-width strips", strips, warm, fresh, 1.3);
  printRun("64 x 64 tiles", tiles, warm, fresh, 1.6);
  // What the two fresh blocks cost beyond warm passes (first writes into their pages, their
  // release), and the rest of each run, the tile exchange and the plug-in, against the five
  // passes without that cost.
  std::printf("the fresh blocks' own cost          %8.2f ms\n", blocks * 1e3);
  std::printf("strips without it %8.2f ms  %.2f to warm passes\n", (strips - blocks) * 1e3,
              (strips - blocks) / warm);
  std::printf("tiles without it  %8.2f ms  %.2f to warm passes\n", (tiles - blocks) * 1e3,
              (tiles - blocks) / warm);
  return 0;
}

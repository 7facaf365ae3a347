// Takes apart what a run's two fresh image copies cost: making a zero-filled block, the first
// write into its pages in different orders and from several threads, reading it, releasing it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSupport.h"

namespace {

using bench::median;
using bench::seconds;

struct Image {
  size_t side = 0;
  size_t bytes = 0;
  std::vector<unsigned char> pixels;
};

// The median over `rounds` (after one warm-up) of a step that returns its own time.
template <typename Step>
double medianOf(int rounds, Step step) {
  std::vector<double> times;
  for (int round = 0; round < rounds + 1; ++round) {
    const double took = step();
    if (round > 0) times.push_back(took);
  }
  return median(times);
}

unsigned char* freshBlock(size_t size) { return static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, size)); }

// Times `touch` on a fresh block, without making or releasing it.
template <typename Touch>
double onFreshBlock(const Image& image, Touch touch) {
  unsigned char* block = freshBlock(image.bytes);
  if (block == nullptr) return 0;
  const double begin = seconds();
  touch(block);
  const double took = seconds() - begin;
  LocalFree(block);
  return took;
}

// The write-back's order: 64 x 64 pixel tiles, row by row inside each tile.
void writeInTileOrder(const Image& image, unsigned char* block) {
  const size_t stride = image.side * 3, tile = 64;
  for (size_t top = 0; top < image.side; top += tile)
    for (size_t left = 0; left < image.side; left += tile) {
      const size_t width = std::min(tile, image.side - left) * 3;
      for (size_t y = top; y < std::min(top + tile, image.side); ++y)
        std::memcpy(block + y * stride + left * 3, image.pixels.data() + y * stride + left * 3, width);
    }
}

struct Slice {
  unsigned char* to;
  const unsigned char* from;
  size_t length;
};
void CALLBACK copySlice(PTP_CALLBACK_INSTANCE, void* context, PTP_WORK) {
  const auto* slice = static_cast<const Slice*>(context);
  std::memcpy(slice->to, slice->from, slice->length);
}

// The first write split into page-aligned slices, all but one on pool threads.
void writeOnThreads(const Image& image, unsigned char* block, int threads) {
  const size_t slice = ((image.bytes / threads) + 4095) & ~size_t{4095};
  std::vector<Slice> slices;
  for (size_t at = 0; at < image.bytes; at += slice)
    slices.push_back({block + at, image.pixels.data() + at, std::min(slice, image.bytes - at)});
  std::vector<PTP_WORK> work;
  for (size_t i = 1; i < slices.size(); ++i) {
    work.push_back(CreateThreadpoolWork(copySlice, &slices[i], nullptr));
    SubmitThreadpoolWork(work.back());
  }
  copySlice(nullptr, &slices[0], nullptr);
  for (PTP_WORK w : work) {
    WaitForThreadpoolWorkCallbacks(w, FALSE);
    CloseThreadpoolWork(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Image image;
  image.side = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4096;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  if (image.side < 64 || image.side > 26754 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [side 64..26754] [rounds >= 1]\n", argv[0]);
    return 2;
  }
  image.bytes = image.side * image.side * 3;
  image.pixels.assign(image.bytes, 0x5a);
  std::vector<unsigned char> sink(image.bytes, 1);
  const size_t pages = (image.bytes + 4095) / 4096;

  const double warm = medianOf(rounds, [&] {
    const double begin = seconds();
    std::memcpy(sink.data(), image.pixels.data(), image.bytes);
    return seconds() - begin;
  });
  const double make = medianOf(rounds, [&] {
    const double begin = seconds();
    LocalFree(freshBlock(image.bytes));
    return seconds() - begin;
  });
  const double write = medianOf(rounds, [&] {
    return onFreshBlock(image, [&](unsigned char* b) { std::memcpy(b, image.pixels.data(), image.bytes); });
  });
  const double tileOrder =
      medianOf(rounds, [&] { return onFreshBlock(image, [&](unsigned char* b) { writeInTileOrder(image, b); }); });
  // A candidate for the output copy: one zero stored per page in address order first (the
  // block reads zero as before), then the write-back's tile order.
  const double pretouched = medianOf(rounds, [&] {
    return onFreshBlock(image, [&](unsigned char* b) {
      for (size_t at = 0; at < image.bytes; at += 4096) static_cast<volatile unsigned char*>(b)[at] = 0;
      writeInTileOrder(image, b);
    });
  });
  const double read = medianOf(
      rounds, [&] { return onFreshBlock(image, [&](unsigned char* b) { std::memcpy(sink.data(), b, image.bytes); }); });
  const double release = medianOf(rounds, [&] {
    unsigned char* block = freshBlock(image.bytes);
    if (block == nullptr) return 0.0;
    std::memcpy(block, image.pixels.data(), image.bytes);
    const double begin = seconds();
    LocalFree(block);
    return seconds() - begin;
  });

  std::printf("one zero-filled LocalAlloc block of %.1f MiB (%zu pages), median of %d, %lu cores\n",
              static_cast<double>(image.bytes) / (1 << 20), pages, rounds, bench::coreCount());
  std::printf("memcpy into a warm buffer        %8.2f ms\n", warm * 1e3);
  std::printf("make and release, untouched      %8.2f ms\n", make * 1e3);
  std::printf("first write, in address order    %8.2f ms  %.2f us per page\n", write * 1e3, write * 1e6 / pages);
  std::printf("first write, 64 x 64 tile order  %8.2f ms\n", tileOrder * 1e3);
  std::printf("one zero per page, then tile order %7.2f ms\n", pretouched * 1e3);
  std::printf("first read                       %8.2f ms\n", read * 1e3);
  std::printf("release after writing           %8.2f ms\n", release * 1e3);
  for (int threads : {2, 4, 8}) {
    const double split = medianOf(
        rounds, [&] { return onFreshBlock(image, [&](unsigned char* b) { writeOnThreads(image, b, threads); }); });
    std::printf("first write on %d threads         %8.2f ms\n", threads, split * 1e3);
  }
  return 0;
}

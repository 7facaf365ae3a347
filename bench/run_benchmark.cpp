// Times whole filter runs of the copy-through filter through the DLL against five plain memcpy
// passes of the same image, the copies a run cannot avoid, and prints the ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"

namespace {

double seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string fixtureFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  folder = folder.substr(0, folder.find_last_of("\\/"));  // .../bin
  folder = folder.substr(0, folder.find_last_of("\\/"));  // the build tree
  return folder + "\\fixtures\\bench";
}

// The unavoidable copies of one run: input copy, tile in, the plug-in's copy, write-back,
// output copy; the best of `repeats` rounds.
double fiveCopies(std::vector<unsigned char>& image, int repeats) {
  const size_t size = image.size();
  std::vector<unsigned char> a(size), b(size), c(size), d(size);
  double best = 1e30;
  for (int round = 0; round < repeats + 1; ++round) {  // the first round warms the pages
    const double begin = seconds();
    std::memcpy(a.data(), image.data(), size);
    std::memcpy(b.data(), a.data(), size);
    std::memcpy(c.data(), b.data(), size);
    std::memcpy(d.data(), c.data(), size);
    std::memcpy(image.data(), d.data(), size);
    const double took = seconds() - begin;
    if (round > 0) best = std::min(best, took);
  }
  return best;
}

// What a run spends besides its tiles: two zero-filled LocalAlloc copies of the image, the copy
// in, the copy out, and their release, as the host does them; the best of `repeats` rounds.
double runCopies(const std::vector<unsigned char>& image, int repeats) {
  const size_t size = image.size();
  std::vector<unsigned char> sink(size, 1);
  double best = 1e30;
  for (int round = 0; round < repeats; ++round) {
    const double begin = seconds();
    auto* input = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, size));
    auto* output = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, size));
    if (input == nullptr || output == nullptr) return -1;
    std::memcpy(input, image.data(), size);
    std::memcpy(sink.data(), output, size);
    LocalFree(input);
    LocalFree(output);
    best = std::min(best, seconds() - begin);
  }
  return best;
}

// The best of `repeats` reapply runs of the named filter; -1 if a run failed or changed a byte.
double filterRuns(filterhost_host* host, const char* name, std::vector<unsigned char>& image,
                  int rows, int columns, int repeats) {
  int index = -1;
  for (int i = 0; i < filterhost_filter_count(host); ++i)
    if (std::strcmp(filterhost_filter_name_at(host, i), name) == 0) index = i;
  if (index < 0 || !filterhost_select_filter(host, index)) return -1;
  const std::vector<unsigned char> original = image;
  filterhost_image view{static_cast<int>(image.size()), rows, columns, image.data()};
  double best = 1e30;
  for (int round = 0; round < repeats + 1; ++round) {  // the first round loads the module
    const double begin = seconds();
    if (!filterhost_reapply(host, &view)) return -1;
    const double took = seconds() - begin;
    if (image != original) return -1;
    if (round > 0) best = std::min(best, took);
  }
  return best;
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

  filterhost_host* host = filterhost_create();
  filterhost_load_filters(host, fixtureFolder().c_str());
  const double baseline = fiveCopies(image, repeats);
  const double copies = runCopies(image, repeats);
  const double strips = filterRuns(host, "Copy Through Strips", image, side, side, repeats);
  const double tiles = filterRuns(host, "Copy Through Tiles", image, side, side, repeats);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  if (strips < 0 || tiles < 0) {
    std::fprintf(stderr, "a run failed or did not copy the image through\n");
    return 1;
  }

  SYSTEM_INFO system;
  GetSystemInfo(&system);
  std::printf("image %d x %d (%.1f MB), best of %d, %lu cores\n", side, side,
              static_cast<double>(image.size()) / 1e6, repeats, system.dwNumberOfProcessors);
  std::printf("five memcpy passes  %8.2f ms\n", baseline * 1e3);
  std::printf("full-width strips   %8.2f ms  ratio %.2f (target <= 1.3)\n", strips * 1e3,
              strips / baseline);
  std::printf("64 x 64 tiles       %8.2f ms  ratio %.2f (target <= 1.6)\n", tiles * 1e3,
              tiles / baseline);
  // The share of a run that the tile exchange and the plug-in take, against the three passes
  // they make (tile in, the plug-in's copy, write-back).
  std::printf("a run's own image copies (fresh zero-filled blocks, in, out) %8.2f ms\n",
              copies * 1e3);
  std::printf("strips without them %8.2f ms  ratio %.2f to three passes\n", (strips - copies) * 1e3,
              (strips - copies) / (baseline * 3 / 5));
  std::printf("tiles without them  %8.2f ms  ratio %.2f to three passes\n", (tiles - copies) * 1e3,
              (tiles - copies) / (baseline * 3 / 5));
  return 0;
}

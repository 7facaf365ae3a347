// Clock, medians, folders and the warm-copy reference shared by the benchmark runners: every
// figure they print is a ratio of two loops timed in the same process.
#ifndef FILTERHOST_BENCH_BENCHSUPPORT_H
#define FILTERHOST_BENCH_BENCHSUPPORT_H

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline double seconds() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The build tree: the runners live in <build>/bin.
inline std::string buildFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  folder = folder.substr(0, folder.find_last_of("\\/"));  // .../bin
  return folder.substr(0, folder.find_last_of("\\/"));
}

// Where the benchmark plug-ins are built.
inline std::string fixtureFolder() { return buildFolder() + "\\fixtures\\bench"; }

// The five copies of one run (input copy, tile in, the plug-in's copy, write-back, output copy)
// as plain memcpy passes over buffers kept warm between rounds: the reference of the run targets.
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

inline unsigned long coreCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors;
}

}  // namespace bench

#endif

// Clock, medians and folders shared by the benchmark runners: every figure they print is a
// ratio of two loops timed in the same process, so only the clock and the bookkeeping are here.
#ifndef FILTERHOST_BENCH_BENCHSUPPORT_H
#define FILTERHOST_BENCH_BENCHSUPPORT_H

#include <windows.h>

#include <algorithm>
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

inline unsigned long coreCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors;
}

}  // namespace bench

#endif

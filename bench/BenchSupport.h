// Clock, medians, folders and the warm-copy reference shared by the benchmark runners: every
// figure they print is a ratio of two loops timed in the same process.
#ifndef FILTERHOST_BENCH_BENCHSUPPORT_H
#define FILTERHOST_BENCH_BENCHSUPPORT_H

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"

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

// The catalog index of the first filter with this name; -1 when there is none.
inline int indexOfFilter(filterhost_host* host, const char* name) {
  for (int index = 0, count = filterhost_filter_count(host); index < count; ++index) {
    if (std::strcmp(filterhost_filter_name_at(host, index), name) == 0) return index;
  }
  return -1;
}

// A host over the benchmark plug-ins with the named filter chosen; at its end it unloads the
// filters (every host's instances go with them) and is closed.
class FixtureHost {
 public:
  explicit FixtureHost(const char* filter) : handle_(filterhost_create()) {
    filterhost_load_filters(handle_, fixtureFolder().c_str());
    const int index = indexOfFilter(handle_, filter);
    selected_ = index >= 0 && filterhost_select_filter(handle_, index) != 0;
  }
  ~FixtureHost() {
    filterhost_unload_filters(handle_);
    filterhost_destroy(handle_);
  }
  FixtureHost(const FixtureHost&) = delete;
  FixtureHost& operator=(const FixtureHost&) = delete;
  filterhost_host* get() const { return handle_; }
  bool selected() const { return selected_; }

 private:
  filterhost_host* handle_;
  bool selected_ = false;
};

inline unsigned long coreCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors;
}

}  // namespace bench

#endif

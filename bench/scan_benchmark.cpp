// Times loadFilters over a folder of copies of one plug-in, without and with the catalog cache,
// against a bare loop that only loads and releases the same files, in the same process, rounds
// alternating between the three. Then one scan's peak memory, sampled while it runs.
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "filterhost/filterhost_c.h"

namespace {

using bench::median;
using bench::seconds;

// Fills a fresh folder with `count` copies of the module under different names; the full paths.
std::vector<std::string> makeScanFolder(const std::string& folder, const std::string& module, int count) {
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\scan_copy_%04d.8bf", i);
    const std::string path = folder + name;
    if (!CopyFileA(module.c_str(), path.c_str(), FALSE)) return {};
    paths.push_back(path);
  }
  return paths;
}

void removeScanFolder(const std::string& folder, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) DeleteFileA(path.c_str());
  RemoveDirectoryA(folder.c_str());
}

// The bare loop: each file loaded as a scan used to load it, then released.
bool loadAndRelease(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return false;
    FreeLibrary(module);
  }
  return true;
}

// One scan into an empty catalog; false when it missed filters (two per module).
bool scan(filterhost_host* host, const std::string& folder, const char* cache, int count) {
  filterhost_scan_options options = {0, cache};
  filterhost_load_filters_with(host, folder.c_str(), &options);
  const bool complete = filterhost_filter_count(host) == 2 * count;
  filterhost_unload_filters(host);
  return complete;
}

SIZE_T privateBytes() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c.PagefileUsage;
}

// Samples the private bytes while a scan goes on (under Wine the platform's peak figure is only
// the current one). Started before the baseline is read, so its own stack is not counted.
std::atomic<int> samplerState{0};  // 0 waiting, 1 sampling, 2 done
std::atomic<SIZE_T> sampledPeak{0};
DWORD WINAPI samplePrivateBytes(void*) {
  while (samplerState.load() == 0) Sleep(0);
  while (samplerState.load() == 1) {
    const SIZE_T now = privateBytes();
    if (now > sampledPeak.load()) sampledPeak.store(now);
    Sleep(0);
  }
  return 0;
}

double mibDelta(SIZE_T after, SIZE_T before) {
  return (static_cast<double>(after) - static_cast<double>(before)) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  if (count < 1 || count > 9999 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [modules 1..9999] [rounds >= 1]\n", argv[0]);
    return 2;
  }
  char scratch[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, scratch);
  const std::string folder = std::string(scratch) + "filterhost_scan_bench_" + std::to_string(GetCurrentProcessId());
  const std::string cache = folder + ".cache";
  const std::vector<std::string> paths =
      makeScanFolder(folder, bench::fixtureFolder() + "\\bench_copy_through.8bf", count);
  if (paths.empty()) {
    std::fprintf(stderr, "could not copy the plug-in into %s\n", folder.c_str());
    return 1;
  }

  filterhost_host* host = filterhost_create();
  // The warm-up round: file cache, loader, and the cache file written once.
  bool failed =
      !loadAndRelease(paths) || !scan(host, folder, nullptr, count) || !scan(host, folder, cache.c_str(), count);
  std::vector<double> scans, cached, bare;
  for (int round = 0; round < rounds && !failed; ++round) {
    double begin = seconds();
    failed |= !scan(host, folder, nullptr, count);
    scans.push_back(seconds() - begin);
    begin = seconds();
    failed |= !scan(host, folder, cache.c_str(), count);
    cached.push_back(seconds() - begin);
    begin = seconds();
    failed |= !loadAndRelease(paths);
    bare.push_back(seconds() - begin);
  }

  // One more scan of each kind, its private bytes watched from a second thread.
  SIZE_T peakAdded[2] = {};
  for (int withCache = 0; withCache < 2 && !failed; ++withCache) {
    samplerState = 0;
    HANDLE sampler = CreateThread(nullptr, 0, samplePrivateBytes, nullptr, 0, nullptr);
    Sleep(10);
    const SIZE_T before = privateBytes();
    sampledPeak = before;
    samplerState = 1;
    filterhost_scan_options options = {0, withCache ? cache.c_str() : nullptr};
    filterhost_load_filters_with(host, folder.c_str(), &options);
    const SIZE_T after = privateBytes();
    samplerState = 2;
    WaitForSingleObject(sampler, INFINITE);
    CloseHandle(sampler);
    peakAdded[withCache] = (sampledPeak > after ? sampledPeak.load() : after) - before;
    failed |= filterhost_filter_count(host) != 2 * count;
    filterhost_unload_filters(host);
  }
  filterhost_destroy(host);
  removeScanFolder(folder, paths);
  DeleteFileA(cache.c_str());
  if (failed) {
    std::fprintf(stderr, "a load failed or the catalog missed filters\n");
    return 1;
  }

  const double scanTime = median(scans), cachedTime = median(cached), loop = median(bare);
  std::printf("scan of %d modules, median of %d rounds, %lu cores\n", count, rounds, bench::coreCount());
  std::printf("load and release only       %8.2f ms  %.3f ms per module\n", loop * 1e3, loop * 1e3 / count);
  std::printf("loadFilters                 %8.2f ms  %.3f ms per module  ratio %.3f (target <= 0.3)\n", scanTime * 1e3,
              scanTime * 1e3 / count, scanTime / loop);
  std::printf("loadFilters, cached         %8.2f ms  %.3f ms per module  ratio %.3f (target <= 0.05)\n",
              cachedTime * 1e3, cachedTime * 1e3 / count, cachedTime / loop);
  std::printf("peak private bytes added    %8.2f MiB (scan, catalog kept)  %.2f MiB (cached)\n",
              mibDelta(peakAdded[0], 0), mibDelta(peakAdded[1], 0));
  return 0;
}

// Times loadFilters over a folder of copies of one plug-in against a bare loop that only loads
// and releases the same files, in the same process, rounds alternating between the two.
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
std::vector<std::string> makeScanFolder(const std::string& folder, const std::string& module,
                                        int count) {
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\scan_copy_%03d.8bf", i);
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

// The bare loop: the same load the scan makes for each file, then its release.
bool loadAndRelease(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return false;
    FreeLibrary(module);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  if (count < 1 || count > 999 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [modules 1..999] [rounds >= 1]\n", argv[0]);
    return 2;
  }
  char scratch[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, scratch);
  const std::string folder =
      std::string(scratch) + "filterhost_scan_bench_" + std::to_string(GetCurrentProcessId());
  const std::vector<std::string> paths =
      makeScanFolder(folder, bench::fixtureFolder() + "\\bench_copy_through.8bf", count);
  if (paths.empty()) {
    std::fprintf(stderr, "could not copy the plug-in into %s\n", folder.c_str());
    return 1;
  }

  filterhost_host* host = filterhost_create();
  bool failed = !loadAndRelease(paths);  // the warm-up round: file cache and loader
  std::vector<double> scans, bare;
  for (int round = 0; round < rounds && !failed; ++round) {
    double begin = seconds();
    filterhost_load_filters(host, folder.c_str());
    scans.push_back(seconds() - begin);
    failed |= filterhost_filter_count(host) != 2 * count;  // two filters per module
    filterhost_unload_filters(host);
    begin = seconds();
    failed |= !loadAndRelease(paths);
    bare.push_back(seconds() - begin);
  }
  filterhost_destroy(host);
  removeScanFolder(folder, paths);
  if (failed) {
    std::fprintf(stderr, "a load failed or the catalog missed filters\n");
    return 1;
  }

  const double scan = median(scans), loop = median(bare);
  std::printf("scan of %d modules, median of %d rounds, %lu cores\n", count, rounds,
              bench::coreCount());
  std::printf("loadFilters                 %8.2f ms  %.3f ms per module\n", scan * 1e3,
              scan * 1e3 / count);
  std::printf("load and release only       %8.2f ms  ratio %.2f (target <= 1.15)\n", loop * 1e3,
              scan / loop);
  return 0;
}

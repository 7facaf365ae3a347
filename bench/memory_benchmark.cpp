// Measures the memory one run adds on a large image, each filter in a fresh process of its own,
// against twice the image's byteCount plus the run's two tile buffers plus 1 MiB.
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "filterhost/filterhost_c.h"

namespace {

struct Walk {
  const char* filter;
  int tileRows;     // rows of each tile the filter asks for
  int tileColumns;  // columns of each tile; 0 for the full width
};
constexpr Walk walks[] = {{"Copy Through Strips", 64, 0}, {"Copy Through Tiles", 64, 64}};

PROCESS_MEMORY_COUNTERS counters() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c;
}

// Samples the private bytes while a run goes on: the platform's own peak figure is only as good
// as the platform keeps it (under Wine it is the current figure), so the peak is also watched.
// The thread is started before the baseline is read, so its own stack is not counted.
std::atomic<int> samplerState{0};  // 0 waiting, 1 sampling, 2 done
std::atomic<SIZE_T> sampledPeak{0};
DWORD WINAPI samplePrivateBytes(void*) {
  while (samplerState.load() == 0) Sleep(0);
  while (samplerState.load() == 1) {
    const SIZE_T now = counters().PagefileUsage;
    if (now > sampledPeak.load()) sampledPeak.store(now);
    Sleep(0);
  }
  return 0;
}

int selectByName(filterhost_host* host, const char* name) {
  for (int i = 0; i < filterhost_filter_count(host); ++i)
    if (std::strcmp(filterhost_filter_name_at(host, i), name) == 0)
      return filterhost_select_filter(host, i) ? i : -1;
  return -1;
}

double mib(SIZE_T bytes) { return static_cast<double>(bytes) / (1 << 20); }
double mibDelta(SIZE_T after, SIZE_T before) {
  return (static_cast<double>(after) - static_cast<double>(before)) / (1 << 20);
}

// One run of the walk's filter in this process; prints one line.
int measure(int side, const Walk& walk) {
  const size_t byteCount = static_cast<size_t>(side) * side * 3;
  std::vector<unsigned char> image(byteCount);
  for (size_t i = 0; i < byteCount; ++i) image[i] = static_cast<unsigned char>(i * 7);
  filterhost_host* host = filterhost_create();
  filterhost_load_filters(host, bench::fixtureFolder().c_str());
  if (selectByName(host, walk.filter) < 0) return 1;
  // A first run on a small image loads the plug-in, so the module is not counted as the run's.
  std::vector<unsigned char> small(64 * 64 * 3);
  filterhost_image smallView{static_cast<int>(small.size()), 64, 64, small.data()};
  if (!filterhost_reapply(host, &smallView)) return 1;

  HANDLE sampler = CreateThread(nullptr, 0, samplePrivateBytes, nullptr, 0, nullptr);
  Sleep(10);  // the thread is up and waiting
  const PROCESS_MEMORY_COUNTERS before = counters();
  sampledPeak = before.PagefileUsage;
  samplerState = 1;
  filterhost_image view{static_cast<int>(byteCount), side, side, image.data()};
  const bool ran = filterhost_reapply(host, &view) != 0;
  samplerState = 2;
  if (sampler != nullptr) {
    WaitForSingleObject(sampler, INFINITE);
    CloseHandle(sampler);
  }
  const PROCESS_MEMORY_COUNTERS after = counters();
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  if (!ran) return 1;

  const int width = walk.tileColumns > 0 ? walk.tileColumns : side;
  const size_t tileBuffer = static_cast<size_t>(walk.tileRows) * width * 3;
  const size_t target = 2 * byteCount + 2 * tileBuffer + (1u << 20);
  const double sampled = mibDelta(sampledPeak.load(), before.PagefileUsage);
  const double resident = mibDelta(after.PeakWorkingSetSize, before.PeakWorkingSetSize);
  std::printf("%-20s private peak +%7.2f MiB (platform's peak figure +%.2f), resident peak +%7.2f "
              "MiB; target %.2f MiB: %.3f of it\n",
              walk.filter, sampled, mibDelta(after.PeakPagefileUsage, before.PeakPagefileUsage),
              resident, mib(target), std::max(sampled, resident) / mib(target));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (side < 64 || side > 26754) {
    std::fprintf(stderr, "usage: %s [side 64..26754]\n", argv[0]);
    return 2;
  }
  if (argc > 3 && std::strcmp(argv[2], "--walk") == 0) {
    const int walk = std::atoi(argv[3]);
    return walk >= 0 && walk < 2 ? measure(side, walks[walk]) : 2;
  }

  const double byteCount = static_cast<double>(side) * side * 3;
  std::printf("one run on %d x %d (byteCount %.1f MiB), each in a fresh process, %lu cores\n",
              side, side, byteCount / (1 << 20), bench::coreCount());
  std::fflush(stdout);  // before the children write to the same output
  int failures = 0;
  for (int walk = 0; walk < 2; ++walk) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command =
        "\"" + std::string(self) + "\" " + std::to_string(side) + " --walk " + std::to_string(walk);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
      ++failures;
      continue;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (code != 0) ++failures;
  }
  if (failures != 0) std::fprintf(stderr, "%d measurement(s) failed\n", failures);
  return failures == 0 ? 0 : 1;
}

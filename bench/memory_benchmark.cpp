// Measures the memory a run adds on a large image, each filter in a fresh process of its own: the
// first run against the image's byteCount (its one output copy) plus the run's two tile buffers
// plus 1 MiB, and a second run of the same size, which finds that copy kept, against the tile
// buffers plus 1 MiB. Also the time of each run.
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
// The int16 walks, and the same in the 32-bit rectangles for images with a side above 32767.
constexpr Walk walks[] = {{"Copy Through Strips", 64, 0}, {"Copy Through Tiles", 64, 64}};
constexpr Walk longWalks[] = {{"Copy Through Strips 32", 64, 0}, {"Copy Through Tiles 32", 64, 64}};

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
  const int index = bench::indexOfFilter(host, name);
  return index >= 0 && filterhost_select_filter(host, index) ? index : -1;
}

double mib(double bytes) { return bytes / (1 << 20); }
double mibDelta(SIZE_T after, SIZE_T before) {
  return (static_cast<double>(after) - static_cast<double>(before)) / (1 << 20);
}

struct Peak {
  double sampled;   // the private bytes sampled during the run, less those before it
  double platform;  // the platform's own peak figure, likewise
  double resident;  // the resident peak, likewise
  double seconds;
  bool ran;
};

// One run, its memory watched from a second thread.
Peak watchedRun(filterhost_host* host, filterhost_image view) {
  samplerState = 0;
  HANDLE sampler = CreateThread(nullptr, 0, samplePrivateBytes, nullptr, 0, nullptr);
  Sleep(10);  // the thread is up and waiting
  const PROCESS_MEMORY_COUNTERS before = counters();
  sampledPeak = before.PagefileUsage;
  samplerState = 1;
  const double begin = bench::seconds();
  const bool ran = filterhost_reapply(host, &view) != 0;
  const double took = bench::seconds() - begin;
  samplerState = 2;
  if (sampler != nullptr) {
    WaitForSingleObject(sampler, INFINITE);
    CloseHandle(sampler);
  }
  const PROCESS_MEMORY_COUNTERS after = counters();
  return {mibDelta(sampledPeak.load(), before.PagefileUsage),
          mibDelta(after.PeakPagefileUsage, before.PeakPagefileUsage),
          mibDelta(after.PeakWorkingSetSize, before.PeakWorkingSetSize), took, ran};
}

void printPeak(const char* filter, const char* which, const Peak& peak, double target) {
  // The resident peak only rises: after the first run it says nothing of the second.
  const double worst = which[0] == 'f' ? std::max(peak.sampled, peak.resident) : peak.sampled;
  std::printf(
      "%-23s %-7s %8.1f ms  private peak +%7.2f MiB (platform's figure +%.2f, resident "
      "+%.2f); target %.2f MiB: %.3f of it\n",
      filter, which, peak.seconds * 1e3, peak.sampled, peak.platform, peak.resident, mib(target), worst / mib(target));
}

// Two runs of the walk's filter in this process, a first and one that finds the copy kept.
int measure(int rows, int columns, const Walk& walk) {
  const size_t byteCount = static_cast<size_t>(rows) * columns * 3;
  std::vector<unsigned char> image(byteCount);
  for (size_t i = 0; i < byteCount; ++i) image[i] = static_cast<unsigned char>(i * 7);
  filterhost_host* host = filterhost_create();
  filterhost_load_filters(host, bench::fixtureFolder().c_str());
  if (selectByName(host, walk.filter) < 0) return 1;
  // A first run on a small image loads the plug-in, so the module is not counted as the run's.
  std::vector<unsigned char> small(64 * 64 * 3);
  filterhost_image smallView{static_cast<int>(small.size()), 64, 64, small.data()};
  if (!filterhost_reapply(host, &smallView)) return 1;

  filterhost_image view{static_cast<int>(byteCount), rows, columns, image.data()};
  const Peak first = watchedRun(host, view);
  const Peak second = watchedRun(host, view);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  if (!first.ran || !second.ran) return 1;

  const int width = walk.tileColumns > 0 ? walk.tileColumns : columns;
  const double tileBuffer = static_cast<double>(walk.tileRows) * width * 3;
  const double slack = 1 << 20;
  printPeak(walk.filter, "first", first, static_cast<double>(byteCount) + 2 * tileBuffer + slack);
  printPeak(walk.filter, "again", second, 2 * tileBuffer + slack);
  return 0;
}

}  // namespace

// The image is "side" (a square) or "ROWSxCOLUMNS", for example 2000x40000.
bool parseSize(const char* text, int* rows, int* columns) {
  char* end = nullptr;
  *rows = static_cast<int>(std::strtol(text, &end, 10));
  *columns = *rows;
  if (end != nullptr && *end == 'x') *columns = static_cast<int>(std::strtol(end + 1, &end, 10));
  return end != nullptr && *end == '\0' && *rows >= 64 && *columns >= 64 && *rows <= 300000 && *columns <= 300000 &&
         int64_t{*rows} * *columns * 3 <= INT32_MAX;
}

int main(int argc, char** argv) {
  int rows = 4096, columns = 4096;
  if (argc > 1 && !parseSize(argv[1], &rows, &columns)) {
    std::fprintf(stderr, "usage: %s [side | ROWSxCOLUMNS, each 64..300000]\n", argv[0]);
    return 2;
  }
  const std::string size = argc > 1 ? argv[1] : "4096";
  if (argc > 3 && std::strcmp(argv[2], "--walk") == 0) {
    const int walk = std::atoi(argv[3]);
    const bool longSides = rows > 32767 || columns > 32767;
    return walk >= 0 && walk < 2 ? measure(rows, columns, (longSides ? longWalks : walks)[walk]) : 2;
  }

  const double byteCount = static_cast<double>(rows) * columns * 3;
  std::printf("runs on %d x %d (byteCount %.1f MiB), each filter in a fresh process, %lu cores\n", rows, columns,
              byteCount / (1 << 20), bench::coreCount());
  std::fflush(stdout);  // before the children write to the same output
  int failures = 0;
  for (int walk = 0; walk < 2; ++walk) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = "\"" + std::string(self) + "\" " + size + " --walk " + std::to_string(walk);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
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

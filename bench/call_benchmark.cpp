// Times reapply of a filter that does nothing on a small image against a loop that makes only
// the platform calls a run cannot avoid and calls the entry point itself, and each call alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "interface/FilterRecord.h"
#include "filterhost/filterhost_c.h"

namespace {

using bench::median;
using bench::seconds;

// The order of one run. The array is walked front to back, so filterSelectorContinue is sent once,
// between start and finish.
constexpr int16_t runSelectors[] = {filterSelectorParameters, filterSelectorPrepare, filterSelectorStart,
                                    filterSelectorContinue, filterSelectorFinish};

// What the reference loop needs between its calls.
struct Reference {
  PluginEntry entry = nullptr;
  // One record serves every run: fillRecord resets it in place, and the entry point gets its
  // address.
  FilterRecord record{};
  std::vector<unsigned char>* image = nullptr;
  int rows = 0, columns = 0;
};

// Reports success without supplying any pixels.
int16_t noAdvance() { return noErr; }

// Rebuilds the record from zero for each run, so nothing a filter left in it reaches the next one.
// Fields not set here stay zero or null. Rows and columns must fit in int16_t; main passes 64 for
// both.
void fillRecord(Reference& ref) {
  std::memset(&ref.record, 0, sizeof ref.record);
  const auto v = static_cast<int16_t>(ref.rows), h = static_cast<int16_t>(ref.columns);
  ref.record.imageSize = Point{v, h};
  ref.record.planes = 3;
  ref.record.filterRect = Rect{0, 0, v, h};
  ref.record.imageMode = plugInModeRGBColor;
  ref.record.advanceState = noAdvance;
}

// The two image copies a run makes, filled and read back, and released.
void copies(Reference& ref) {
  // Nothing writes to the output block in between, so reading it back leaves the shared image all
  // zeros. The cost measured depends on the size, not the pixel values. A block that could not be
  // made skips its own copy and release.
  const size_t size = ref.image->size();
  auto* input = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, size));
  auto* output = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, size));
  if (input != nullptr) std::memcpy(input, ref.image->data(), size);
  if (output != nullptr) std::memcpy(ref.image->data(), output, size);
  if (input != nullptr) LocalFree(input);
  if (output != nullptr) LocalFree(output);
}

void memoryStatus(Reference& ref) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  // The field is a signed 32-bit count, so larger figures are capped: 3,000,000,000 available
  // bytes are stored as 2,147,483,647.
  ref.record.maxSpace = status.dwAvailVirtual > INT32_MAX ? INT32_MAX : static_cast<int32_t>(status.dwAvailVirtual);
}

HWND foreground = nullptr;
void foregroundWindow(Reference&) { foreground = GetForegroundWindow(); }

// data starts at zero for each run and is passed by address, so what the filter stores there in
// one call is there for the next. result is not examined: all five selectors are sent whatever the
// filter reports.
void entryCalls(Reference& ref) {
  intptr_t data = 0;
  int16_t result = noErr;
  fillRecord(ref);
  for (int16_t selector : runSelectors) ref.entry(selector, &ref.record, &data, &result);
}

void referenceRun(Reference& ref) {
  copies(ref);
  memoryStatus(ref);
  foregroundWindow(ref);
  entryCalls(ref);
}

// The median over `rounds` of the time per call of `calls` calls of step.
template <typename Step>
double perCall(int rounds, int calls, Step step) {
  // The clock is read only around the whole inner loop, so its own cost is spread over the calls.
  // With rounds = 1 the median is simply that round's figure.
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const double begin = seconds();
    for (int i = 0; i < calls; ++i) step();
    times.push_back((seconds() - begin) / calls);
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  // atoi gives 0 for text that is not a number, so this rejects that too, and keeps perCall from
  // dividing by zero.
  if (calls < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [calls per round >= 1] [rounds >= 1]\n", argv[0]);
    return 2;
  }
  constexpr int side = 64;
  std::vector<unsigned char> image(side * side * 3, 0x5a);

  filterhost_host* host = filterhost_create();
  const std::string folder = bench::fixtureFolder();
  filterhost_load_filters(host, folder.c_str());
  const int index = bench::indexOfFilter(host, "Do Nothing");
  HMODULE module = LoadLibraryA((folder + "\\bench_do_nothing.8bf").c_str());
  Reference ref;
  // The reference loop and the host's view share this one buffer, which must not be resized while
  // either is in use.
  ref.image = &image;
  ref.rows = ref.columns = side;
  // A module that did not load leaves entry null, which the check below catches.
  if (module != nullptr)
    ref.entry = reinterpret_cast<PluginEntry>(reinterpret_cast<void*>(GetProcAddress(module, "DoNothingMain")));
  filterhost_image view{static_cast<int>(image.size()), side, side, image.data()};
  // The order matters: the index is tested before it is used, and the reapply needs the selected
  // filter.
  if (index < 0 || ref.entry == nullptr || !filterhost_select_filter(host, index) ||
      !filterhost_reapply(host, &view)) {  // the first reapply loads the instance
    std::fprintf(stderr, "the do-nothing filter could not be loaded or run\n");
    return 1;
  }

  bool failed = false;
  // Rounds alternate between the host and the reference so that both see the same machine.
  std::vector<double> hostTimes, referenceTimes;
  for (int round = 0; round < rounds; ++round) {
    // A failure is remembered but does not stop the rounds; it is reported once the host and
    // module are released.
    hostTimes.push_back(perCall(1, calls, [&] { failed |= !filterhost_reapply(host, &view); }));
    referenceTimes.push_back(perCall(1, calls, [&] { referenceRun(ref); }));
  }
  const double hostCall = median(hostTimes), referenceCall = median(referenceTimes);
  const double copyCall = perCall(rounds, calls, [&] { copies(ref); });
  const double statusCall = perCall(rounds, calls, [&] { memoryStatus(ref); });
  const double windowCall = perCall(rounds, calls, [&] { foregroundWindow(ref); });
  const double entryCall = perCall(rounds, calls, [&] { entryCalls(ref); });
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  FreeLibrary(module);
  if (failed) {
    std::fprintf(stderr, "a reapply failed\n");
    return 1;
  }

  std::printf("reapply of a do-nothing filter, %d x %d, median of %d rounds of %d, %lu cores\n", side, side, rounds,
              calls, bench::coreCount());
  std::printf("reapply through the host        %8.2f us\n", hostCall * 1e6);
  // For example, 30 us through the host against 20 us here prints 1.50, just within the target.
  std::printf("reference loop                  %8.2f us  ratio %.2f (target <= 1.5)\n", referenceCall * 1e6,
              hostCall / referenceCall);
  // Each part is a median from its own later rounds, so the four need not add up to the reference
  // loop's time.
  std::printf("  two LocalAlloc copies         %8.2f us\n", copyCall * 1e6);
  std::printf("  GlobalMemoryStatus            %8.2f us\n", statusCall * 1e6);
  std::printf("  GetForegroundWindow           %8.2f us\n", windowCall * 1e6);
  std::printf("  five entry-point calls        %8.2f us\n", entryCall * 1e6);
  return 0;
}

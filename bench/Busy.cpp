// The --jobs benchmark's filter: computes for 50 ms of processor time in start, then leaves the
// image as it is, like a filter whose work dwarfs reading and writing the file.
#include <windows.h>

#include <cstdint>

#include "interface/FilterRecord.h"

namespace {
double threadSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const uint64_t ticks = (uint64_t{user.dwHighDateTime} << 32 | user.dwLowDateTime) +
                         (uint64_t{kernel.dwHighDateTime} << 32 | kernel.dwLowDateTime);
  return static_cast<double>(ticks) / 1e7;
}
}  // namespace

extern "C" __declspec(dllexport) void BusyMain(int16_t selector, FilterRecord* r, intptr_t*, int16_t* result) {
  *result = noErr;
  if (selector != filterSelectorStart) return;
  // Processor time, not wall time: on a loaded machine the work stays the same. Under Wine each
  // GetThreadTimes is a round trip to the Wine server (about 90 us), so the clock is read after
  // about 2 ms of work: read more often, it would be most of the work, and many workers reading
  // it at once would wait for the one server instead of computing.
  const double until = threadSeconds() + 0.05;
  volatile uint32_t state = 1;
  while (threadSeconds() < until)
    for (int i = 0; i < 150000; ++i) state = state * 1664525u + 1013904223u;
  r->inRect = r->outRect = Rect{0, 0, 0, 0};
}

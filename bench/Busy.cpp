// The --jobs benchmark's filter: computes for 50 ms of processor time in start, then leaves the
// image as it is, like a filter whose work dwarfs reading and writing the file.
#include <cstdint>

#include "BusyWork.h"
#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void BusyMain(int16_t selector, FilterRecord* r, intptr_t*, int16_t* result) {
  *result = noErr;
  if (selector != filterSelectorStart) return;
  computeFor(0.05);
  r->inRect = r->outRect = Rect{0, 0, 0, 0};
}

// The per-call benchmark's filter: answers every selector with noErr, makes no parameter block
// and asks for no tile, so a run costs only the host's own work around the five calls.
#include <cstdint>

#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void DoNothingMain(int16_t selector, FilterRecord* r, intptr_t*, int16_t* result) {
  *result = noErr;
  if (selector == filterSelectorStart) {
    r->inRect = r->outRect = Rect{0, 0, 0, 0};
  }
}

// A filter whose module carries a .NET runtime header (written into it after the build) and
// that crashes in start: the tool must run it in a worker, report the crash and go on.
#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void PluginMain(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) {
  *result = noErr;
  if (selector == filterSelectorStart) {
    volatile int* nowhere = nullptr;
    *nowhere = record->planes;  // an access violation, as a managed module failing in start may give
  }
}

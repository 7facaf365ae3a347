// A filter that calls the C runtime's abort in start, in the tool's own process: the tool must
// not end with the code of a cancel.
#include <cstdlib>

#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void PluginMain(int16_t selector, FilterRecord*, intptr_t*, int16_t* result) {
  *result = noErr;
  if (selector == filterSelectorStart) std::abort();
}

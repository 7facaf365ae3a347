// A filter that always fails in start, as a plug-in that meets an error would: the host must
// report the failure and leave the image alone.
#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void PluginMain(int16_t selector, FilterRecord*, intptr_t*, int16_t* result) {
  *result = selector == filterSelectorStart ? -30100 : 0;
}

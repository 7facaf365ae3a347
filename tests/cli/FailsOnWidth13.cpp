// A filter that fails in start on images 13 pixels wide and leaves every other image as it is:
// one bad image in the middle of a batch.
#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void PluginMain(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) {
  *result = selector == filterSelectorStart && record->imageSize.h == 13 ? -30100 : 0;
}

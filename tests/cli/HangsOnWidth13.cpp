// A filter that spins for good, calling nothing back, in start on images 13 pixels wide, and
// leaves every other image as it is: one hang in the middle of a batch. Before it spins it sets
// the event "filterhost-spinning-<its process id>", so that a test can tell where it spins.
#include <windows.h>

#include "interface/FilterRecord.h"

extern "C" __declspec(dllexport) void PluginMain(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) {
  *result = 0;
  if (selector != filterSelectorStart || record->imageSize.h != 13) return;
  char name[64];
  wsprintfA(name, "filterhost-spinning-%lu", GetCurrentProcessId());
  if (HANDLE spinning = CreateEventA(nullptr, TRUE, FALSE, name)) SetEvent(spinning);
  volatile unsigned spin = 0;
  for (;;) spin = spin + 1;
}

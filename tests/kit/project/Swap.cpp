// Swaps red and blue, with the samples' strip loop: a filter written against the kit.
#include "PluginBasics.h"
#include "StripLoop.h"

SAMPLE_PLUGIN_ENTRY(SwapMain) {
  (void)data;
  if (result == nullptr) return;
  if (!sample::recordUsable(record)) {
    *result = filterBadModeErr;
    return;
  }
  *result = noErr;
  if (selector == filterSelectorStart) sample::startStrips(record);
  if (selector == filterSelectorContinue)
    *result = sample::continueStrips(record, [](const uint8_t* in, uint8_t* out) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    });
}

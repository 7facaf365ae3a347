// Invert: the smallest complete filter, and the template to start from. It has no settings; it
// walks the image in strips that the host serves between continue calls.
#include "../common/PluginBasics.h"
#include "../common/StripLoop.h"

// The host calls the entry point once per phase, always on its own thread:
//   parameters (1)  only when the record holds no parameter block yet: ask for settings here;
//   prepare    (2)  say how much memory you need (this filter needs none of its own);
//   start      (3)  ask for the first tile through inRect/outRect, then return;
//   continue   (4)  called after the host filled inData/outData; process, ask for the next tile,
//                   or set both rectangles to zero when done;
//   finish     (5)  release what start made.
// *result is 0 for success. An error in any of them ends the run and the image stays as it was;
// after an error in continue, finish is still called, so that the filter can release what it made.
// *data is a word the plug-in may keep a value in from one selector to the next (unused here).
SAMPLE_PLUGIN_ENTRY(PluginMain) {
  (void)data;
  if (result == nullptr) return;
  if (!sample::recordUsable(record)) {
    *result = filterBadModeErr;
    return;
  }
  switch (selector) {
    case filterSelectorParameters:
    case filterSelectorPrepare:
    case filterSelectorFinish: *result = noErr; return;
    case filterSelectorStart:
      sample::startStrips(record);
      *result = noErr;
      return;
    case filterSelectorContinue:
      *result = sample::continueStrips(record, [](const uint8_t* in, uint8_t* out) {
        out[0] = static_cast<uint8_t>(255 - in[0]);
        out[1] = static_cast<uint8_t>(255 - in[1]);
        out[2] = static_cast<uint8_t>(255 - in[2]);
      });
      return;
    default:
      *result = noErr;  // the about box and selectors this filter does not know
      return;
  }
}

// Colour Balance: a filter with its own settings dialog, shown in the parameters selector. The
// settings live in the parameter block, so repeated runs and restored states need no dialog.
#include <algorithm>

#include "../common/ParameterBlock.h"
#include "../common/PluginBasics.h"
#include "../common/StripLoop.h"
#include "SettingsDialog.h"

namespace {

constexpr int16_t dialogUnavailableErr = -30102;

int16_t askForParameters(FilterRecord* record) {
  using namespace colourbalance;
  if (!sample::ensureParameterBlock(record, defaultSettings)) return memFullErr;
  // A host restoring saved settings asks for a fresh block with an empty image and then writes
  // the saved bytes into it: showing the dialog then would only stop a batch.
  if (sample::imageIsEmpty(record)) return noErr;
  Settings settings = sample::readParameterBlock(record, defaultSettings);
  const auto* platform = static_cast<const PlatformData*>(record->platformData);
  void* owner = platform != nullptr ? reinterpret_cast<void*>(platform->hwnd) : nullptr;
  switch (editSettings(owner, settings)) {
    case DialogOutcome::confirmed: sample::writeParameterBlock(record, settings); return noErr;
    case DialogOutcome::cancelled: return userCanceledErr;
    case DialogOutcome::unavailable: break;
  }
  return dialogUnavailableErr;
}

uint8_t shifted(uint8_t value, int32_t shift) {
  return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value) + shift, 0, 255));
}

}  // namespace

SAMPLE_PLUGIN_ENTRY(PluginMain) {
  (void)data;
  if (result == nullptr) return;
  if (!sample::recordUsable(record)) {
    *result = filterBadModeErr;
    return;
  }
  switch (selector) {
    case filterSelectorParameters: *result = askForParameters(record); return;
    case filterSelectorStart:
      sample::startStrips(record);
      *result = noErr;
      return;
    case filterSelectorContinue: {
      using namespace colourbalance;
      const Settings settings = sample::readParameterBlock(record, defaultSettings);
      int32_t shift[3];
      for (int plane = 0; plane < 3; ++plane)
        shift[plane] = std::clamp(settings.shift[plane], -largestShift, largestShift);
      *result = sample::continueStrips(record, [&shift](const uint8_t* in, uint8_t* out) {
        for (int plane = 0; plane < 3; ++plane) out[plane] = shifted(in[plane], shift[plane]);
      });
      return;
    }
    default: *result = noErr; return;
  }
}

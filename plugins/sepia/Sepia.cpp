// Sepia: a filter with settings kept in a parameter block. It has no dialog: the first run
// stores the defaults, and a saved state can bring other settings back (tone strength).
#include <algorithm>

#include "../common/ParameterBlock.h"
#include "../common/PluginBasics.h"
#include "../common/StripLoop.h"

namespace {

// The block's layout. The host saves its first bytes in a state and writes them back on restore,
// so the layout is fixed: a signature, then the strength in percent (0 leaves the image alone).
struct SepiaSettings {
  uint32_t signature;
  int32_t strength;
};
constexpr SepiaSettings defaultSettings{0x53455031u /* 'SEP1' */, 100};

uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// The classic sepia matrix, mixed with the original by strength percent.
void tone(const uint8_t* in, uint8_t* out, int strength) {
  const int r = in[0], g = in[1], b = in[2];
  const int sepia[3] = {(393 * r + 769 * g + 189 * b) / 1000, (349 * r + 686 * g + 168 * b) / 1000,
                        (272 * r + 534 * g + 131 * b) / 1000};
  for (int plane = 0; plane < 3; ++plane) {
    const int mixed = (in[plane] * (100 - strength) + std::min(sepia[plane], 255) * strength) / 100;
    out[plane] = clampByte(mixed);
  }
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
    case filterSelectorParameters:
      // The record holds no block: make one. The host keeps it for every later run.
      *result = sample::ensureParameterBlock(record, defaultSettings) ? noErr : memFullErr;
      return;
    case filterSelectorStart:
      sample::startStrips(record);
      *result = noErr;
      return;
    case filterSelectorContinue: {
      // Read the settings each time rather than caching them in *data: the block is the truth.
      const SepiaSettings settings = sample::readParameterBlock(record, defaultSettings);
      const int strength = std::clamp(settings.strength, 0, 100);
      *result =
          sample::continueStrips(record, [strength](const uint8_t* in, uint8_t* out) { tone(in, out, strength); });
      return;
    }
    default: *result = noErr; return;
  }
}

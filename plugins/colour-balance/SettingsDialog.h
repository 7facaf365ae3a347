// The Colour Balance settings dialog: three signed shifts, one per colour plane, edited in a
// small modal dialog from the module's own resources.
#ifndef FILTERHOST_PLUGINS_COLOURBALANCE_SETTINGSDIALOG_H
#define FILTERHOST_PLUGINS_COLOURBALANCE_SETTINGSDIALOG_H

#include <cstdint>

#include "DialogIds.h"

namespace colourbalance {

// The parameter block's layout; saved states carry these bytes, so it stays fixed.
struct Settings {
  uint32_t signature;
  int32_t shift[3];  // added to red, green, blue; -255..255
};
constexpr Settings defaultSettings{0x43424C31u /* 'CBL1' */, {0, 0, 0}};
constexpr int32_t largestShift = 255;

enum class DialogOutcome { confirmed, cancelled, unavailable };

// Shows the dialog owned by owner (may be null), starting from settings; on confirmation the
// shifts the user typed (clamped to the allowed range) are written back.
DialogOutcome editSettings(void* owner, Settings& settings);

}  // namespace colourbalance

#endif

// Filling the host's part of an instance's filter record before every run.
// Only the host's own fields are rewritten; whatever the plug-in left elsewhere survives.
#ifndef FILTERHOST_ENGINE_RECORDSETUP_H
#define FILTERHOST_ENGINE_RECORDSETUP_H

#include "run/RunContext.h"

// The pixel at row height/2, column width/2 of an image, as a plug-in in this form gets it;
// 16-bit samples as their 8-bit equivalents, grey as three equal values: the record's
// foreground colour. Not found for an image without pixels.
struct CentreColour {
  bool found = false;
  uint8_t red = 0, green = 0, blue = 0;
};
CentreColour centreColour(const run::pixels::ImageView& image, const run::pixels::PluginForm& form);

struct FilterInstance;

// Fills the host's fields of instance's record for an image of rows x columns
// (no image when either is 0), and the context's big-document block, which the
// record then points to. The centre pixel is read from context.image only when it lies inside
// the context.byteCount bytes of the image; otherwise the record gets the no-image colours.
// Also records rows, columns and planes in the context for the tile exchange's bounds checks.
void setUpRecord(RunContext& context, FilterInstance& instance, int rows, int columns);

#endif

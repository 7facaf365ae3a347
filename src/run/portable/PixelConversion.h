// Moving pixels between the application's layout and the plug-in's form: input tiles read
// straight from the application's rows, the plug-in's output written back into them, blended
// by the selection mask. Plain byte views, so that it builds natively for the sanitizers.
//
// Values. The plug-in interface's 16-bit samples run 0..32768, the application's 0..65535:
//   application 16 -> plug-in 16: (v x 32768 + 32767) / 65535     plug-in 16 -> application 16: (p x 65535 + 16384) /
//   32768 application 16 -> plug-in 8:  (v x 255 + 32767) / 65535       plug-in 8 -> application 16:  p x 257
//   application 8 -> plug-in 16:  (v x 32768 + 127) / 255         plug-in 16 -> application 8:  (p x 255 + 16384) /
//   32768
// (integer division, so each rounds to the nearest value; plug-in values above 32768 count as
// 32768). Grey widened to RGB gives three equal planes; RGB output back to grey is the luma
// (299 R + 587 G + 114 B + 500) / 1000, in the plug-in's units before the depth conversion.
//
// Mask. With a mask, each channel the plug-in wrote becomes
//   (new x m + old x (255 - m) + 127) / 255
// in the application's units, m the mask byte: 0 keeps the old value, 255 takes the new one.
// A transparency plane the plug-in does not filter is never written.
#ifndef FILTERHOST_RUN_PIXELCONVERSION_H
#define FILTERHOST_RUN_PIXELCONVERSION_H

#include <cstdint>

#include "run/portable/ImageLayout.h"
#include "run/portable/TileGeometry.h"

namespace run::pixels {

uint16_t toPlugin16(uint16_t application16);
uint16_t fromPlugin16(uint16_t plugin16);
uint8_t toPlugin8(uint16_t application16);
uint16_t widenToPlugin16(uint8_t application8);
uint8_t narrowFromPlugin16(uint16_t plugin16);
uint16_t blendByMask(uint16_t newValue, uint16_t oldValue, uint8_t mask);

// An area of the image in plug-in terms: the clipped tile area (rows top..bottom-1, columns
// left..right-1, planes loPlane..hiPlane of the plug-in's form). The caller has clipped it to the
// image and the form.
using PixelArea = run::tiles::TileArea;

// Fills tile with the area, rows tileRowBytes apart, each pixel's planes lo..hi packed.
void readArea(const ImageView& image, const PluginForm& form, const PixelArea& area, uint8_t* tile,
              int64_t tileRowBytes);

// Fills tile with the mask over the rectangle of area (planes ignored): one sample a pixel at
// the form's depth (8-bit 0..255, 16-bit 0..32768), rows tileRowBytes apart. 255 everywhere
// when the image has no mask.
void readMaskArea(const ImageView& image, const PluginForm& form, const PixelArea& area, uint8_t* tile,
                  int64_t tileRowBytes);

// True when the plug-in's output for the whole image, packed, is the application's image byte for
// byte: same planes in the same order, same depth, rows with no gap between them.
bool storedAsItIs(const ImageView& image, const PluginForm& form);

// True when the application's rows hold every plane of the plug-in's form byte for byte, top row
// first, with a stride that fits the record's row length: then an input tile can be the
// application's own rows, rowBytes apart, with no copy.
bool readableInPlace(const ImageView& image, const PluginForm& form);

// Writes the area of the plug-in's output (every plane of the form, rows outputRowBytes apart,
// starting at the area's top-left pixel) into the application's rows, blended by the mask when
// useMask is set and the image has one.
void writeArea(const ImageView& image, const PluginForm& form, const PixelArea& area, const uint8_t* output,
               int64_t outputRowBytes, bool useMask);

}  // namespace run::pixels

#endif

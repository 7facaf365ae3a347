// Conversions between the colour spaces a plug-in may ask the host to convert between: RGB (sRGB,
// as stored), HSB, CMYK, Lab, grey, HSL and XYZ. Pure arithmetic, so that it runs natively under
// the sanitizers too.
//
// Component scales (8 bits; 16 bits scale the same by 65535/255): RGB, CMYK, grey (255 white)
// 0..255; hue 0..255 for 0..360 degrees, saturation, brightness and lightness 0..255; Lab as Lab
// images hold it (L 0..100 as 0..255, a and b +128); XYZ relative to the D50 white (that of the
// ICC connection space), 1.0 as 255. CMYK is the naive conversion with full black generation.
#ifndef FILTERHOST_SUITES_COLOURCONVERSION_H
#define FILTERHOST_SUITES_COLOURCONVERSION_H

#include <cstdint>

namespace suites::colourconversion {

// The interface's numbers of the spaces.
enum Space : int16_t { rgb = 0, hsb = 1, cmyk = 2, lab = 3, grey = 4, hsl = 5, xyz = 6 };
constexpr bool isSpace(int32_t space) { return space >= rgb && space <= xyz; }

// Four components in 0..1 of their scale; unused ones are 0.
struct Components {
  double c[4] = {0, 0, 0, 0};
};

// from and to must be spaces (isSpace). The result is clamped into each component's scale.
Components convert(Space from, Space to, const Components& colour);

// Both directions between a space's components and 8- or 16-bit values.
Components fromBits(const uint8_t values[4]);
Components fromBits(const uint16_t values[4]);
void toBits(const Components& colour, uint8_t values[4]);
void toBits(const Components& colour, uint16_t values[4]);

}  // namespace suites::colourconversion

#endif

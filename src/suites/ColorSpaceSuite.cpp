// The colour space suite: colours the host holds for a plug-in, and conversions between the
// spaces. Every procedure checks its arguments: a colour it did not make, an unknown space, a
// null pointer or a negative count gives kSPBadParameterError and writes nothing.
#include <new>

#include "suites/portable/ColourConversion.h"
#include "suites/LiveTable.h"
#include "suites/Suites.h"

namespace suites {
namespace {

using suites::colourconversion::Components;
using suites::colourconversion::Space;

struct HeldColour {
  Space space = suites::colourconversion::rgb;
  Components components;
};

LiveTable& heldColours() {
  static LiveTable held;
  return held;
}

HeldColour* heldColour(ColorID colour) {
  return colour != nullptr && heldColours().find(colour, nullptr) ? static_cast<HeldColour*>(colour) : nullptr;
}

// Black in RGB.
SPErr make(ColorID* colour) noexcept {
  if (colour == nullptr) return kSPBadParameterError;
  auto* made = new (std::nothrow) HeldColour;
  if (made == nullptr) return kSPOutOfMemoryError;
  if (!heldColours().add(made, sizeof *made)) {
    delete made;
    return kSPOutOfMemoryError;
  }
  *colour = made;
  return kSPNoError;
}

SPErr deleteColour(ColorID* colour) noexcept {
  if (colour == nullptr || heldColour(*colour) == nullptr) return kSPBadParameterError;
  heldColours().remove(*colour);
  delete static_cast<HeldColour*>(*colour);
  *colour = nullptr;
  return kSPNoError;
}

SPErr stuffComponents(ColorID colour, ColorSpace space, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3) noexcept {
  HeldColour* held = heldColour(colour);
  if (held == nullptr || !suites::colourconversion::isSpace(space)) return kSPBadParameterError;
  const uint8_t values[4] = {c0, c1, c2, c3};
  held->space = static_cast<Space>(space);
  held->components = suites::colourconversion::fromBits(values);
  return kSPNoError;
}

// Every colour here is in gamut: the conversions clamp.
SPErr extractComponents(ColorID colour, ColorSpace space, uint8_t* c0, uint8_t* c1, uint8_t* c2, uint8_t* c3,
                        Boolean* inGamut) noexcept {
  const HeldColour* held = heldColour(colour);
  if (held == nullptr || !suites::colourconversion::isSpace(space) || c0 == nullptr || c1 == nullptr || c2 == nullptr ||
      c3 == nullptr) {
    return kSPBadParameterError;
  }
  uint8_t values[4];
  suites::colourconversion::toBits(
      suites::colourconversion::convert(held->space, static_cast<Space>(space), held->components), values);
  *c0 = values[0];
  *c1 = values[1];
  *c2 = values[2];
  *c3 = values[3];
  if (inGamut != nullptr) *inGamut = 1;
  return kSPNoError;
}

SPErr stuffXYZ(ColorID colour, CS_XYZ xyz) noexcept {
  HeldColour* held = heldColour(colour);
  if (held == nullptr) return kSPBadParameterError;
  const uint16_t values[4] = {xyz.x, xyz.y, xyz.z, 0};
  held->space = suites::colourconversion::xyz;
  held->components = suites::colourconversion::fromBits(values);
  return kSPNoError;
}

SPErr extractXYZ(ColorID colour, CS_XYZ* xyz) noexcept {
  const HeldColour* held = heldColour(colour);
  if (held == nullptr || xyz == nullptr) return kSPBadParameterError;
  uint16_t values[4];
  suites::colourconversion::toBits(
      suites::colourconversion::convert(held->space, suites::colourconversion::xyz, held->components), values);
  *xyz = CS_XYZ{values[0], values[1], values[2]};
  return kSPNoError;
}

template <class Value>
SPErr convertAll(ColorSpace from, ColorSpace to, Value (*colours)[4], int16_t count) {
  if (!suites::colourconversion::isSpace(from) || !suites::colourconversion::isSpace(to) || count < 0 ||
      (colours == nullptr && count > 0)) {
    return kSPBadParameterError;
  }
  for (int16_t i = 0; i < count; ++i) {
    suites::colourconversion::toBits(suites::colourconversion::convert(static_cast<Space>(from), static_cast<Space>(to),
                                                                       suites::colourconversion::fromBits(colours[i])),
                                     colours[i]);
  }
  return kSPNoError;
}

SPErr convert8(ColorSpace from, ColorSpace to, Color8* colours, int16_t count) noexcept {
  return convertAll(from, to, colours, count);
}

SPErr convert16(ColorSpace from, ColorSpace to, Color16* colours, int16_t count) noexcept {
  return convertAll(from, to, colours, count);
}

SPErr getNativeSpace(ColorID colour, ColorSpace* space) noexcept {
  const HeldColour* held = heldColour(colour);
  if (held == nullptr || space == nullptr) return kSPBadParameterError;
  *space = held->space;
  return kSPNoError;
}

SPErr isBookColor(ColorID colour, Boolean* isBook) noexcept {
  if (heldColour(colour) == nullptr || isBook == nullptr) return kSPBadParameterError;
  *isBook = 0;
  return kSPNoError;
}

// Names and the picker come as string-suite handles, which this host does not offer.
SPErr extractColorName(ColorID colour, void** name) noexcept {
  if (heldColour(colour) == nullptr || name == nullptr) return kSPBadParameterError;
  return kSPUnimplementedError;
}

SPErr pickColor(ColorID* colour, const void* /*prompt*/) noexcept {
  if (colour == nullptr) return kSPBadParameterError;
  return kSPUnimplementedError;
}

SPErr convert8to16(Color8* in, Color16* out, int16_t count) noexcept {
  if (count < 0 || (count > 0 && (in == nullptr || out == nullptr))) return kSPBadParameterError;
  for (int16_t i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) out[i][c] = static_cast<uint16_t>(in[i][c] * 257);
  }
  return kSPNoError;
}

SPErr convert16to8(Color16* in, Color8* out, int16_t count) noexcept {
  if (count < 0 || (count > 0 && (in == nullptr || out == nullptr))) return kSPBadParameterError;
  for (int16_t i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) out[i][c] = static_cast<uint8_t>((in[i][c] + 128) / 257);
  }
  return kSPNoError;
}

// The monitor's profile is not known here.
SPErr convertToMonitorRGB(ColorSpace, void*, uint16_t*, uint32_t) noexcept { return kSPUnimplementedError; }

}  // namespace

const ColorSpaceSuite1 colorSpaceSuite1 = {
    make,         deleteColour, stuffComponents,     extractComponents, stuffXYZ,         extractXYZ,
    convert8,     convert16,    getNativeSpace,      isBookColor,       extractColorName, pickColor,
    convert8to16, convert16to8, convertToMonitorRGB,
};

}  // namespace suites

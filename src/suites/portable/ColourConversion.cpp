/*
 * Converts a colour between spaces by way of gamma-encoded sRGB: toRgb decodes the source, fromRgb
 * encodes the target and convert joins them, so a new space needs a case in both. Components are
 * scaled to 0..1 in every space, hue and the signed Lab axes included, which lets fromBits and
 * toBits treat all four values alike. XYZ and Lab colours outside sRGB are clipped on the way and
 * do not come back unchanged.
 */
#include "suites/portable/ColourConversion.h"

#include <algorithm>
#include <cmath>

namespace suites::colourconversion {
namespace {

struct Rgb {
  double r, g, b;  // sRGB, gamma-encoded, 0..1
};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Hue, saturation and value/lightness: hue in 0..1 for the whole circle.
double hueOf(const Rgb& c, double max, double delta) {
  // Greys have no hue; returning here also keeps the divisions below from dividing by zero.
  if (delta <= 0) return 0;
  double h;
  if (max == c.r)
    h = (c.g - c.b) / delta;
  else if (max == c.g)
    h = 2 + (c.b - c.r) / delta;
  else
    h = 4 + (c.r - c.g) / delta;
  h /= 6;
  // Hues between magenta and red come out negative and wrap: {1, 0, 0.5} gives -0.5 / 6, returned
  // as about 0.917.
  return h < 0 ? h + 1 : h;
}

// The RGB of a hue at full saturation and value.
Rgb pureHue(double hue) {
  const double h = (hue >= 1 ? 0 : hue) * 6;
  // The channel that rises or falls within a sixth of the circle: hue 0.25 gives h = 1.5 and x =
  // 0.5, so case 1 returns {0.5, 1, 0}.
  const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
  switch (static_cast<int>(h)) {
    case 0: return {1, x, 0};
    case 1: return {x, 1, 0};
    case 2: return {0, 1, x};
    case 3: return {0, x, 1};
    case 4: return {x, 0, 1};
    default: return {1, 0, x};
  }
}

// The two pieces meet at 0.04045, which maps to about 0.0031308, the threshold where encoded
// switches back.
double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double encoded(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// sRGB to XYZ, adapted to D50 (Bradford), and back.
constexpr double toXyz[3][3] = {
    {0.4360747, 0.3850649, 0.1430804}, {0.2225045, 0.7168786, 0.0606169}, {0.0139322, 0.0971045, 0.7141733}};
constexpr double fromXyz[3][3] = {
    {3.1338561, -1.6168667, -0.4906146}, {-0.9787684, 1.9161415, 0.0334540}, {0.0719453, -0.2289914, 1.4052427}};
constexpr double whiteD50[3] = {0.9642, 1.0, 0.8249};

double labF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }
double labFInverse(double f) { return f * f * f > 216.0 / 24389 ? f * f * f : (116 * f - 16) * 27 / 24389; }

void xyzOf(const Rgb& c, double xyz[3]) {
  const double l[3] = {linear(c.r), linear(c.g), linear(c.b)};
  for (int i = 0; i < 3; ++i) xyz[i] = toXyz[i][0] * l[0] + toXyz[i][1] * l[1] + toXyz[i][2] * l[2];
}

Rgb rgbOfXyz(const double xyz[3]) {
  double l[3];
  for (int i = 0; i < 3; ++i) l[i] = fromXyz[i][0] * xyz[0] + fromXyz[i][1] * xyz[1] + fromXyz[i][2] * xyz[2];
  // The inner clamp clips colours sRGB cannot show, channel by channel; the outer one catches
  // rounding past the ends.
  return {clamp01(encoded(clamp01(l[0]))), clamp01(encoded(clamp01(l[1]))), clamp01(encoded(clamp01(l[2])))};
}

Rgb toRgb(Space from, const Components& in) {
  const double* c = in.c;
  switch (from) {
    case rgb: return {c[0], c[1], c[2]};
    case hsb: {
      const Rgb pure = pureHue(c[0]);
      auto mix = [&](double p) { return c[2] * (1 - c[1] * (1 - p)); };
      return {mix(pure.r), mix(pure.g), mix(pure.b)};
    }
    case hsl: {
      // Chroma is the spread between the largest and smallest channel: lightness 0.25 at full
      // saturation gives 0.5, so m is 0 and the channels span 0..0.5.
      const double chroma = (1 - std::fabs(2 * c[2] - 1)) * c[1];
      const double m = c[2] - chroma / 2;
      const Rgb pure = pureHue(c[0]);
      return {clamp01(m + chroma * pure.r), clamp01(m + chroma * pure.g), clamp01(m + chroma * pure.b)};
    }
    case cmyk: return {(1 - c[0]) * (1 - c[3]), (1 - c[1]) * (1 - c[3]), (1 - c[2]) * (1 - c[3])};
    case grey: return {c[0], c[0], c[0]};
    case xyz: {
      const double xyzValues[3] = {c[0], c[1], c[2]};
      return rgbOfXyz(xyzValues);
    }
    case lab: {
      const double fy = (c[0] * 100 + 16) / 116;
      // The signed axes are stored offset by 128 and divided by 255, so neutral is 128 / 255, not
      // 0.5.
      const double fx = fy + (c[1] * 255 - 128) / 500;
      const double fz = fy - (c[2] * 255 - 128) / 200;
      const double xyzValues[3] = {labFInverse(fx) * whiteD50[0], labFInverse(fy) * whiteD50[1],
                                   labFInverse(fz) * whiteD50[2]};
      return rgbOfXyz(xyzValues);
    }
  }
  return {0, 0, 0};
}

Components fromRgb(Space to, const Rgb& c) {
  Components out;
  const double max = std::max({c.r, c.g, c.b});
  const double min = std::min({c.r, c.g, c.b});
  const double delta = max - min;
  switch (to) {
    case rgb: out.c[0] = c.r, out.c[1] = c.g, out.c[2] = c.b; break;
    case hsb:
      out.c[0] = hueOf(c, max, delta);
      out.c[1] = max > 0 ? delta / max : 0;
      out.c[2] = max;
      break;
    case hsl: {
      const double lightness = (max + min) / 2;
      out.c[0] = hueOf(c, max, delta);
      // A positive delta means lightness lies strictly between 0 and 1, so the divisor is not
      // zero.
      out.c[1] = delta > 0 ? delta / (1 - std::fabs(2 * lightness - 1)) : 0;
      out.c[2] = lightness;
      break;
    }
    case cmyk: {
      const double k = 1 - max;
      out.c[3] = k;
      // Black would divide by zero. Otherwise {0.5, 0.25, 0} has k = 0.5 and gives inks 0, 0.5 and
      // 1.
      if (k < 1) {
        out.c[0] = (1 - c.r - k) / (1 - k);
        out.c[1] = (1 - c.g - k) / (1 - k);
        out.c[2] = (1 - c.b - k) / (1 - k);
      }
      break;
    }
    case grey: out.c[0] = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; break;
    case xyz: xyzOf(c, out.c); break;
    case lab: {
      double xyzValues[3];
      xyzOf(c, xyzValues);
      const double fx = labF(xyzValues[0] / whiteD50[0]);
      const double fy = labF(xyzValues[1] / whiteD50[1]);
      const double fz = labF(xyzValues[2] / whiteD50[2]);
      out.c[0] = (116 * fy - 16) / 100;
      out.c[1] = (500 * (fx - fy) + 128) / 255;
      out.c[2] = (200 * (fy - fz) + 128) / 255;
      break;
    }
  }
  for (double& v : out.c) v = clamp01(v);
  return out;
}

}  // namespace

Components convert(Space from, Space to, const Components& colour) {
  // Returned untouched, not even clamped: a trip through RGB would lose, for example, the hue of a
  // grey.
  if (from == to) return colour;
  return fromRgb(to, toRgb(from, colour));
}

Components fromBits(const uint8_t values[4]) {
  Components out;
  for (int i = 0; i < 4; ++i) out.c[i] = values[i] / 255.0;
  return out;
}

Components fromBits(const uint16_t values[4]) {
  Components out;
  for (int i = 0; i < 4; ++i) out.c[i] = values[i] / 65535.0;
  return out;
}

void toBits(const Components& colour, uint8_t values[4]) {
  // Clamping first keeps the cast in range, and rounding to nearest lets a value from fromBits
  // return exactly.
  for (int i = 0; i < 4; ++i) values[i] = static_cast<uint8_t>(std::lround(clamp01(colour.c[i]) * 255));
}

void toBits(const Components& colour, uint16_t values[4]) {
  for (int i = 0; i < 4; ++i) values[i] = static_cast<uint16_t>(std::lround(clamp01(colour.c[i]) * 65535));
}

}  // namespace suites::colourconversion

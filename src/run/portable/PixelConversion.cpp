// Row-by-row conversion between the application's pixels and the plug-in's planes. The common
// case, where the plug-in's planes lie in the application's pixel in the same order and depth,
// moves whole runs of bytes; 8-bit BGRA, BGR and RGBA to and from 8-bit RGB have loops of their
// own; every other case goes sample by sample.
#include "run/portable/PixelConversion.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace run::pixels {

uint16_t toPlugin16(uint16_t v) { return static_cast<uint16_t>((uint32_t{v} * 32768u + 32767u) / 65535u); }
uint16_t fromPlugin16(uint16_t p) {
  const uint32_t clamped = std::min<uint32_t>(p, 32768u);
  return static_cast<uint16_t>((clamped * 65535u + 16384u) / 32768u);
}
uint8_t toPlugin8(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255u + 32767u) / 65535u); }
uint16_t widenToPlugin16(uint8_t v) { return static_cast<uint16_t>((uint32_t{v} * 32768u + 127u) / 255u); }
uint8_t narrowFromPlugin16(uint16_t p) {
  const uint32_t clamped = std::min<uint32_t>(p, 32768u);
  return static_cast<uint8_t>((clamped * 255u + 16384u) / 32768u);
}
uint16_t blendByMask(uint16_t newValue, uint16_t oldValue, uint8_t mask) {
  return static_cast<uint16_t>((uint32_t{newValue} * mask + uint32_t{oldValue} * (255u - mask) + 127u) / 255u);
}

namespace {

constexpr int maxPlanes = 4;

// Byte offsets, within one application pixel, of the channel behind each plug-in plane.
struct PlaneMap {
  int offset[maxPlanes] = {};
  int alphaOffset = -1;  // the application's alpha channel, -1 when it has none
};

PlaneMap planeMap(const ImageView& image, const PluginForm& form) {
  int red = 0, green = 1, blue = 2, alpha = -1;
  switch (image.layout) {
    case Layout::rgb: break;
    case Layout::bgr: red = 2, blue = 0; break;
    case Layout::rgba: alpha = 3; break;
    case Layout::bgra: red = 2, blue = 0, alpha = 3; break;
    case Layout::grey: red = green = blue = 0; break;
    case Layout::greyAlpha: red = green = blue = 0, alpha = 1; break;
  }
  const int sample = image.bytesPerSample();
  PlaneMap map;
  map.alphaOffset = alpha < 0 ? -1 : alpha * sample;
  const int colours[3] = {red, green, blue};
  for (int p = 0; p < form.colourPlanes; ++p) map.offset[p] = colours[p] * sample;
  if (form.alphaPlane) map.offset[form.colourPlanes] = map.alphaOffset;
  return map;
}

uint16_t load16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}
void store16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }

// One application sample in the plug-in's units (the sample sizes in bytes are template
// arguments so that each of the four pairs compiles to its own loop).
template <int AppBytes, int PluginBytes>
uint16_t toPlugin(const uint8_t* at) {
  if constexpr (AppBytes == 1 && PluginBytes == 1)
    return *at;
  else if constexpr (AppBytes == 1)
    return widenToPlugin16(*at);
  else if constexpr (PluginBytes == 1)
    return toPlugin8(load16(at));
  else
    return toPlugin16(load16(at));
}

template <int AppBytes, int PluginBytes>
uint16_t toApplication(uint16_t plugin) {
  if constexpr (AppBytes == 1 && PluginBytes == 1)
    return plugin;
  else if constexpr (AppBytes == 1)
    return narrowFromPlugin16(plugin);
  else if constexpr (PluginBytes == 1)
    return static_cast<uint16_t>(plugin * 257u);
  else
    return fromPlugin16(plugin);
}

template <int Bytes>
uint16_t loadSample(const uint8_t* at) {
  if constexpr (Bytes == 1)
    return *at;
  else
    return load16(at);
}
template <int Bytes>
void storeSample(uint8_t* at, uint16_t value) {
  if constexpr (Bytes == 1)
    *at = static_cast<uint8_t>(value);
  else
    store16(at, value);
}

// Whether planes lo..hi sit in the application's 8-bit pixel in order, filling all of it, and
// the plug-in is 8-bit too: then a row of the area is one run of bytes. (16-bit values differ
// in range between the two sides.)
bool sameBytes(const ImageView& image, const PluginForm& form, const PlaneMap& map, int lo, int hi) {
  if (image.bitsPerChannel != 8 || form.depth != 8) return false;
  if ((hi - lo + 1) * image.bytesPerSample() != image.bytesPerPixel()) return false;
  for (int p = lo; p <= hi; ++p)
    if (map.offset[p] != (p - lo) * image.bytesPerSample()) return false;
  return true;
}

template <int AppBytes, int PluginBytes>
void readRows(const ImageView& image, const PlaneMap& map, const PixelArea& area, uint8_t* tile, int64_t tileRowBytes) {
  const int pixelBytes = image.bytesPerPixel();
  const int planes = area.hiPlane - area.loPlane + 1;
  const int* offsets = map.offset + area.loPlane;
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* pixel = image.rowAddress(y) + int64_t{area.left} * pixelBytes;
    uint8_t* to = tile + int64_t{y - area.top} * tileRowBytes;
    for (int x = area.left; x < area.right; ++x, pixel += pixelBytes) {
      for (int p = 0; p < planes; ++p, to += PluginBytes)
        storeSample<PluginBytes>(to, toPlugin<AppBytes, PluginBytes>(pixel + offsets[p]));
    }
  }
}

template <int AppBytes, int PluginBytes>
void writeRows(const ImageView& image, const PluginForm& form, const PlaneMap& map, const PixelArea& area,
               const uint8_t* output, int64_t outputRowBytes, bool useMask) {
  const int pixelBytes = image.bytesPerPixel();
  const int planes = form.planes();
  const bool lumaBack = isGrey(image.layout) && form.colourPlanes == 3;
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* pixel = image.rowAddress(y) + int64_t{area.left} * pixelBytes;
    const uint8_t* from = output + int64_t{y - area.top} * outputRowBytes;
    const uint8_t* maskRow = useMask ? image.maskRowAddress(y) : nullptr;
    for (int x = area.left; x < area.right; ++x, pixel += pixelBytes, from += planes * PluginBytes) {
      const uint8_t m = maskRow ? maskRow[x] : 255;
      if (m == 0) continue;
      auto put = [&](int offset, uint16_t plugin) {
        const uint16_t value = toApplication<AppBytes, PluginBytes>(plugin);
        storeSample<AppBytes>(pixel + offset,
                              m == 255 ? value : blendByMask(value, loadSample<AppBytes>(pixel + offset), m));
      };
      if (lumaBack) {
        const uint32_t r = loadSample<PluginBytes>(from);
        const uint32_t g = loadSample<PluginBytes>(from + PluginBytes);
        const uint32_t b = loadSample<PluginBytes>(from + 2 * PluginBytes);
        put(0, static_cast<uint16_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u));
      } else {
        for (int p = 0; p < form.colourPlanes; ++p) put(map.offset[p], loadSample<PluginBytes>(from + p * PluginBytes));
      }
      if (form.alphaPlane) put(map.alphaOffset, loadSample<PluginBytes>(from + form.colourPlanes * PluginBytes));
    }
  }
}

// 8-bit colour pixels to and from the plug-in's three 8-bit planes with the channel positions
// fixed at compile time: the conversions of the bitmaps applications hold most (BGRA, BGR,
// RGBA), which the general loops above, reading the positions from a table, run at a fraction
// of the speed.
template <int PixelBytes, int Red, int Green, int Blue>
void readColour8(const ImageView& image, const PixelArea& area, uint8_t* tile, int64_t tileRowBytes) {
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* pixel = image.rowAddress(y) + int64_t{area.left} * PixelBytes;
    uint8_t* to = tile + int64_t{y - area.top} * tileRowBytes;
    for (int x = area.left; x < area.right; ++x, pixel += PixelBytes, to += 3) {
      to[0] = pixel[Red];
      to[1] = pixel[Green];
      to[2] = pixel[Blue];
    }
  }
}

template <int PixelBytes, int Red, int Green, int Blue>
void writeColour8(const ImageView& image, const PixelArea& area, const uint8_t* output, int64_t outputRowBytes) {
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* pixel = image.rowAddress(y) + int64_t{area.left} * PixelBytes;
    const uint8_t* from = output + int64_t{y - area.top} * outputRowBytes;
    for (int x = area.left; x < area.right; ++x, pixel += PixelBytes, from += 3) {
      pixel[Red] = from[0];
      pixel[Green] = from[1];
      pixel[Blue] = from[2];
    }
  }
}

// Whether the area is all three colour planes of an 8-bit colour image given at 8 bits, and
// alpha, if the image has it, is no plane of the plug-in's.
bool plainColour8(const ImageView& image, const PluginForm& form, int lo, int hi) {
  return image.bitsPerChannel == 8 && form.depth == 8 && !isGrey(image.layout) && form.colourPlanes == 3 &&
         !form.alphaPlane && lo == 0 && hi == 2;
}

}  // namespace

void readArea(const ImageView& image, const PluginForm& form, const PixelArea& area, uint8_t* tile,
              int64_t tileRowBytes) {
  if (area.empty()) return;
  const PlaneMap map = planeMap(image, form);
  if (sameBytes(image, form, map, area.loPlane, area.hiPlane)) {
    const int64_t run = int64_t{area.right - area.left} * image.bytesPerPixel();
    for (int y = area.top; y < area.bottom; ++y)
      std::memcpy(tile + int64_t{y - area.top} * tileRowBytes,
                  image.rowAddress(y) + int64_t{area.left} * image.bytesPerPixel(), static_cast<size_t>(run));
    return;
  }
  if (plainColour8(image, form, area.loPlane, area.hiPlane)) {
    switch (image.layout) {
      case Layout::bgra: return readColour8<4, 2, 1, 0>(image, area, tile, tileRowBytes);
      case Layout::rgba: return readColour8<4, 0, 1, 2>(image, area, tile, tileRowBytes);
      case Layout::bgr: return readColour8<3, 2, 1, 0>(image, area, tile, tileRowBytes);
      default: break;
    }
  }
  const bool app16 = image.bitsPerChannel == 16, plugin16 = form.depth == 16;
  if (!app16 && !plugin16)
    readRows<1, 1>(image, map, area, tile, tileRowBytes);
  else if (!app16)
    readRows<1, 2>(image, map, area, tile, tileRowBytes);
  else if (!plugin16)
    readRows<2, 1>(image, map, area, tile, tileRowBytes);
  else
    readRows<2, 2>(image, map, area, tile, tileRowBytes);
}

void readMaskArea(const ImageView& image, const PluginForm& form, const PixelArea& area, uint8_t* tile,
                  int64_t tileRowBytes) {
  if (area.bottom <= area.top || area.right <= area.left) return;
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* maskRow = image.maskRowAddress(y);
    uint8_t* to = tile + int64_t{y - area.top} * tileRowBytes;
    for (int x = area.left; x < area.right; ++x) {
      const uint8_t m = maskRow ? maskRow[x] : 255;
      if (form.depth == 16) {
        store16(to, widenToPlugin16(m));
        to += 2;
      } else {
        *to++ = m;
      }
    }
  }
}

bool storedAsItIs(const ImageView& image, const PluginForm& form) {
  return image.rowBytes == int64_t{image.width} * image.bytesPerPixel() &&
         sameBytes(image, form, planeMap(image, form), 0, form.planes() - 1);
}

bool readableInPlace(const ImageView& image, const PluginForm& form) {
  return !image.bottomUp && image.rowBytes <= INT32_MAX &&
         sameBytes(image, form, planeMap(image, form), 0, form.planes() - 1);
}

void writeArea(const ImageView& image, const PluginForm& form, const PixelArea& area, const uint8_t* output,
               int64_t outputRowBytes, bool useMask) {
  if (area.bottom <= area.top || area.right <= area.left) return;
  const PlaneMap map = planeMap(image, form);
  const bool masked = useMask && image.mask != nullptr;
  if (!masked && sameBytes(image, form, map, 0, form.planes() - 1)) {
    const int64_t run = int64_t{area.right - area.left} * image.bytesPerPixel();
    for (int y = area.top; y < area.bottom; ++y)
      std::memcpy(image.rowAddress(y) + int64_t{area.left} * image.bytesPerPixel(),
                  output + int64_t{y - area.top} * outputRowBytes, static_cast<size_t>(run));
    return;
  }
  if (!masked && plainColour8(image, form, 0, form.planes() - 1)) {
    switch (image.layout) {
      case Layout::bgra: return writeColour8<4, 2, 1, 0>(image, area, output, outputRowBytes);
      case Layout::rgba: return writeColour8<4, 0, 1, 2>(image, area, output, outputRowBytes);
      case Layout::bgr: return writeColour8<3, 2, 1, 0>(image, area, output, outputRowBytes);
      default: break;
    }
  }
  const bool app16 = image.bitsPerChannel == 16, plugin16 = form.depth == 16;
  if (!app16 && !plugin16)
    writeRows<1, 1>(image, form, map, area, output, outputRowBytes, masked);
  else if (!app16)
    writeRows<1, 2>(image, form, map, area, output, outputRowBytes, masked);
  else if (!plugin16)
    writeRows<2, 1>(image, form, map, area, output, outputRowBytes, masked);
  else
    writeRows<2, 2>(image, form, map, area, output, outputRowBytes, masked);
}

}  // namespace run::pixels

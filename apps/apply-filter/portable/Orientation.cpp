// JPEG segments up to the first APP1 "Exif" block, its TIFF header and first IFD; then the
// orientation's turn as one pass over the pixels into a new buffer.
#include "Orientation.h"

#include <cstring>

namespace orientation {
namespace {

constexpr uint16_t orientationTag = 0x0112;
constexpr uint16_t typeShort = 3;

struct TiffReader {
  std::span<const uint8_t> bytes;
  bool bigEndian = false;

  bool has(size_t offset, size_t length) const { return offset <= bytes.size() && length <= bytes.size() - offset; }
  uint16_t u16(size_t at) const {
    return bigEndian ? static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1])
                     : static_cast<uint16_t>(bytes[at + 1] << 8 | bytes[at]);
  }
  uint32_t u32(size_t at) const {
    return bigEndian ? (uint32_t{u16(at)} << 16 | u16(at + 2)) : (uint32_t{u16(at + 2)} << 16 | u16(at));
  }
};

// The orientation in the first IFD of a TIFF block (the EXIF payload after "Exif\0\0").
int orientationInTiff(std::span<const uint8_t> tiff) {
  TiffReader reader{tiff};
  if (!reader.has(0, 8)) return 1;
  if (tiff[0] == 'M' && tiff[1] == 'M')
    reader.bigEndian = true;
  else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
    return 1;
  if (reader.u16(2) != 42) return 1;
  const uint32_t ifd = reader.u32(4);
  if (!reader.has(ifd, 2)) return 1;
  const uint16_t entries = reader.u16(ifd);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = size_t{ifd} + 2 + size_t{i} * 12;
    if (!reader.has(entry, 12)) return 1;
    if (reader.u16(entry) != orientationTag) continue;
    if (reader.u16(entry + 2) != typeShort || reader.u32(entry + 4) < 1) return 1;
    const int value = reader.u16(entry + 8);  // a short lies in the first bytes of the value
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace

int readTiffOrientation(std::span<const uint8_t> bytes) { return orientationInTiff(bytes); }

int readJpegOrientation(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1;
  size_t at = 2;
  // Segments: FF, a marker, a big-endian length that counts itself. The EXIF block comes
  // before the image data, so the walk ends at the start of scan.
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return 1;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;
    const size_t length = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length < 2 || length > bytes.size() - at - 2) return 1;
    const std::span<const uint8_t> payload = bytes.subspan(at + 4, length - 2);
    static const uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && payload.size() >= 6 && std::memcmp(payload.data(), exif, 6) == 0)
      return orientationInTiff(payload.subspan(6));
    at += 2 + length;
  }
  return 1;
}

void makeUpright(std::vector<uint8_t>& pixels, int& width, int& height, size_t pixelBytes, int orientation) {
  if (orientation < 2 || orientation > 8 || width < 1 || height < 1) return;
  const bool swapsSides = orientation >= 5;
  const int outWidth = swapsSides ? height : width;
  const int outHeight = swapsSides ? width : height;
  std::vector<uint8_t> turned(pixels.size());
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      // Where the stored pixel (x, y) lands in the upright picture.
      size_t ux = 0, uy = 0;
      switch (orientation) {
        case 2: ux = w - 1 - x, uy = y; break;          // mirrored
        case 3: ux = w - 1 - x, uy = h - 1 - y; break;  // upside down
        case 4: ux = x, uy = h - 1 - y; break;          // mirrored upside down
        case 5: ux = y, uy = x; break;                  // transposed
        case 6: ux = h - 1 - y, uy = x; break;          // turned a quarter clockwise to be upright
        case 7: ux = h - 1 - y, uy = w - 1 - x; break;  // transversed
        case 8: ux = y, uy = w - 1 - x; break;          // turned a quarter counter-clockwise
      }
      std::memcpy(turned.data() + (uy * static_cast<size_t>(outWidth) + ux) * pixelBytes,
                  pixels.data() + (y * w + x) * pixelBytes, pixelBytes);
    }
  pixels.swap(turned);
  width = outWidth;
  height = outHeight;
}

}  // namespace orientation

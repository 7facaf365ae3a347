// Header fields by offset, each read only after its bytes are known to be there.
#include "ImageHeader.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool has(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}
uint32_t bigEndian32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint32_t bigEndian16(const std::vector<uint8_t>& b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t littleEndian16(const std::vector<uint8_t>& b, size_t at) { return b[at] | uint32_t{b[at + 1]} << 8; }
int32_t littleEndian32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(littleEndian16(b, at) | littleEndian16(b, at + 2) << 16);
}

std::optional<DeclaredSize> png(const std::vector<uint8_t>& b) {
  // Signature, then the IHDR chunk: length, type, width, height.
  static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!has(b, 0, 24)) return std::nullopt;
  for (size_t i = 0; i < 8; ++i)
    if (b[i] != signature[i]) return std::nullopt;
  if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
  return DeclaredSize{bigEndian32(b, 16), bigEndian32(b, 20)};
}

std::optional<DeclaredSize> bmp(const std::vector<uint8_t>& b) {
  // File header (14 bytes), then an info header of 40 bytes or more: width, height (negative
  // for top-down rows).
  if (!has(b, 0, 26) || b[0] != 'B' || b[1] != 'M' || littleEndian32(b, 14) < 40) return std::nullopt;
  return DeclaredSize{littleEndian32(b, 18), std::llabs(static_cast<long long>(littleEndian32(b, 22)))};
}

std::optional<DeclaredSize> jpeg(const std::vector<uint8_t>& b) {
  if (!has(b, 0, 2) || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  // Segments: FF, marker, 16-bit length that counts itself; a start of frame holds the
  // precision, then height and width.
  while (has(b, at, 4) && b[at] == 0xFF) {
    const uint8_t marker = b[at + 1];
    const size_t length = bigEndian16(b, at + 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!has(b, at + 4, 5)) return std::nullopt;
      return DeclaredSize{bigEndian16(b, at + 7), bigEndian16(b, at + 5)};
    }
    if (length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<DeclaredSize> tga(const std::vector<uint8_t>& b) {
  // No signature: only a plausible colour-map and image type make it one.
  if (!has(b, 0, 18) || b[1] > 1) return std::nullopt;
  const uint8_t type = b[2];
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return std::nullopt;
  return DeclaredSize{littleEndian16(b, 12), littleEndian16(b, 14)};
}

}  // namespace

bool tgaPixelsPresent(const std::vector<uint8_t>& b) {
  if (!has(b, 0, 18)) return false;
  const bool mapped = b[1] != 0;
  const bool runLength = b[2] >= 8;
  const uint32_t mapFirst = littleEndian16(b, 3), mapLength = littleEndian16(b, 5), mapBits = b[7];
  const uint32_t bits = b[16];
  const uint64_t pixels = uint64_t{littleEndian16(b, 12)} * littleEndian16(b, 14);
  // A colour-mapped pixel is an index of 1 or 2 bytes; any other of 15 or 16 bits takes 2 bytes.
  const size_t pixelBytes = mapped ? (bits == 8 ? 1 : 2) : (bits + 7) / 8;
  if (pixelBytes == 0) return false;
  // The decoder skips the map's first-entry number of bytes before the map, as it does.
  size_t at = 18 + size_t{b[0]};
  if (mapped) at += mapFirst + size_t{mapLength} * ((mapBits + 7) / 8);
  if (at > b.size()) return false;
  if (!runLength) return pixels <= (b.size() - at) / pixelBytes;
  // Packets: a byte whose low 7 bits count pixels less one; its top bit set, one pixel for all
  // of them, else that many pixels follow. The decoder stops at the last pixel, mid-packet too.
  for (uint64_t done = 0; done < pixels;) {
    if (at >= b.size()) return false;
    const uint8_t packet = b[at++];
    const uint64_t count = std::min<uint64_t>(uint64_t{packet & 127u} + 1, pixels - done);
    const uint64_t stored = (packet & 128) ? 1 : count;
    if (stored > (b.size() - at) / pixelBytes) return false;
    at += static_cast<size_t>(stored) * pixelBytes;
    done += count;
  }
  return true;
}

std::optional<DeclaredSize> declaredImageSize(const std::vector<uint8_t>& bytes) {
  if (auto size = signedImageSize(bytes)) return size;
  return tga(bytes);
}

std::optional<DeclaredSize> signedImageSize(const std::vector<uint8_t>& bytes) {
  for (auto reader : {png, bmp, jpeg})
    if (auto size = reader(bytes)) return size;
  return std::nullopt;
}

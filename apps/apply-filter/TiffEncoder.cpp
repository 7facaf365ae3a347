// The strips first, then the arrays the directory points to, then the directory, whose offset
// the header gives; every offset even, as TIFF asks.
#include "TiffEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ToolError.h"
#include "filterhost/filterhost_c.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void align(std::vector<uint8_t>& out) {
  if (out.size() % 2) out.push_back(0);
}

// The picture's samples as TIFF holds them: red before blue.
std::vector<uint8_t> chunkySamples(const Picture& picture) {
  std::vector<uint8_t> samples = picture.samples;
  if (picture.layout == FILTERHOST_LAYOUT_BGR || picture.layout == FILTERHOST_LAYOUT_BGRA) {
    const size_t step = static_cast<size_t>(picture.channels());
    for (size_t i = 0; i + 2 < samples.size(); i += step) std::swap(samples[i], samples[i + 2]);
  }
  return samples;
}

// Horizontal differencing (predictor 2) of one row, from its end backwards.
void difference(uint8_t* row, size_t pixels, int channels, int bits) {
  const size_t count = pixels * static_cast<size_t>(channels);
  if (bits == 8) {
    for (size_t i = count; i-- > static_cast<size_t>(channels);)
      row[i] = static_cast<uint8_t>(row[i] - row[i - channels]);
    return;
  }
  for (size_t i = count; i-- > static_cast<size_t>(channels);) {
    uint16_t value, left;
    std::memcpy(&value, row + 2 * i, 2);
    std::memcpy(&left, row + 2 * (i - channels), 2);
    value = static_cast<uint16_t>(value - left);
    std::memcpy(row + 2 * i, &value, 2);
  }
}

}  // namespace

std::vector<uint8_t> encodeTiff(const Picture& picture, TiffCompression compression, const std::string& path) {
  const int channels = picture.channels();
  const size_t rowBytes = picture.rowBytes();
  const auto height = static_cast<size_t>(picture.height);
  const size_t rowsPerStrip = std::max<size_t>(1, (256 * 1024) / std::max<size_t>(rowBytes, 1));
  std::vector<uint8_t> samples = chunkySamples(picture);

  std::vector<uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<uint32_t> offsets, counts;
  for (size_t first = 0; first < height; first += rowsPerStrip) {
    const size_t rows = std::min(rowsPerStrip, height - first);
    uint8_t* strip = samples.data() + first * rowBytes;
    offsets.push_back(static_cast<uint32_t>(out.size()));
    if (compression == TiffCompression::none) {
      out.insert(out.end(), strip, strip + rows * rowBytes);
    } else {
      for (size_t r = 0; r < rows; ++r)
        difference(strip + r * rowBytes, static_cast<size_t>(picture.width), channels, picture.bitsPerChannel);
      uLongf size = compressBound(static_cast<uLong>(rows * rowBytes));
      const size_t at = out.size();
      out.resize(at + size);
      if (compress2(out.data() + at, &size, strip, static_cast<uLong>(rows * rowBytes), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw ToolError(path, "cannot compress the TIFF's pixels");
      out.resize(at + size);
    }
    counts.push_back(static_cast<uint32_t>(out.size() - offsets.back()));
    align(out);
  }
  // The values that do not fit in a directory entry.
  const auto bitsAt = static_cast<uint32_t>(out.size());
  for (int c = 0; c < channels; ++c) put16(out, static_cast<uint32_t>(picture.bitsPerChannel));
  align(out);
  const auto offsetsAt = static_cast<uint32_t>(out.size());
  for (uint32_t offset : offsets) put32(out, offset);
  const auto countsAt = static_cast<uint32_t>(out.size());
  for (uint32_t count : counts) put32(out, count);
  align(out);

  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;  // the value itself when it fits in four bytes, else its offset
  };
  const bool grey = picture.isGrey();
  const uint32_t strips = static_cast<uint32_t>(offsets.size());
  std::vector<Entry> entries = {
      {256, 4, 1, static_cast<uint32_t>(picture.width)},
      {257, 4, 1, static_cast<uint32_t>(picture.height)},
      {258, 3, static_cast<uint32_t>(channels),
       channels <= 2 ? static_cast<uint32_t>(picture.bitsPerChannel) * (channels == 2 ? 0x10001u : 1u) : bitsAt},
      {259, 3, 1, compression == TiffCompression::none ? 1u : 8u},
      {262, 3, 1, grey ? 1u : 2u},
      {273, 4, strips, strips == 1 ? offsets[0] : offsetsAt},
      {277, 3, 1, static_cast<uint32_t>(channels)},
      {278, 4, 1, static_cast<uint32_t>(rowsPerStrip)},
      {279, 4, strips, strips == 1 ? counts[0] : countsAt},
      {284, 3, 1, 1},
  };
  if (compression == TiffCompression::deflate) entries.push_back({317, 3, 1, 2});
  if (picture.hasAlpha()) entries.push_back({338, 3, 1, 2});
  const auto directoryAt = static_cast<uint32_t>(out.size());
  put16(out, static_cast<uint32_t>(entries.size()));
  for (const Entry& entry : entries) {
    put16(out, entry.tag);
    put16(out, entry.type);
    put32(out, entry.count);
    put32(out, entry.value);  // a SHORT in its first two bytes, little-endian
  }
  put32(out, 0);
  std::memcpy(out.data() + 4, &directoryAt, 4);
  return out;
}

// The strips first, then the metadata's directories, then the first directory with the values
// it points to, whose offset the header gives; every offset even, as TIFF asks.
#include "TiffEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "portable/TiffDirectory.h"
#include "ToolError.h"
#include "filterhost/filterhost_c.h"

namespace {

// The picture's samples as TIFF holds them: red before blue.
std::vector<uint8_t> chunkySamples(const Picture& picture) {
  // The swap below and the differencing in encodeTiff() both work on this copy, so the caller's
  // picture keeps its samples.
  std::vector<uint8_t> samples = picture.samples;
  if (picture.layout == FILTERHOST_LAYOUT_BGR || picture.layout == FILTERHOST_LAYOUT_BGRA) {
    const size_t step = static_cast<size_t>(picture.channels());
    // Bytes 0 and 2 of a pixel change places, then for BGRA 4 and 6, and so on; green and alpha
    // stay where they are.
    for (size_t i = 0; i + 2 < samples.size(); i += step) std::swap(samples[i], samples[i + 2]);
  }
  return samples;
}

// Horizontal differencing (predictor 2) of one row, from its end backwards.
void difference(uint8_t* row, size_t pixels, int channels, int bits) {
  // Going backwards, the left neighbour still has its original value when it is subtracted: 10 12
  // 15 in one channel becomes 10 2 3. The first pixel has no neighbour and stays whole.
  const size_t count = pixels * static_cast<size_t>(channels);
  if (bits == 8) {
    // The condition tests i before the decrement, so the last index handled is channels, the
    // second pixel's first sample. 5 - 10 wraps to 251, which a reader undoes by adding modulo
    // 256.
    for (size_t i = count; i-- > static_cast<size_t>(channels);)
      row[i] = static_cast<uint8_t>(row[i] - row[i - channels]);
    return;
  }
  for (size_t i = count; i-- > static_cast<size_t>(channels);) {
    // The difference is of whole 16-bit samples, not of their bytes; memcpy spares the byte
    // pointer any need for alignment.
    uint16_t value, left;
    std::memcpy(&value, row + 2 * i, 2);
    std::memcpy(&left, row + 2 * (i - channels), 2);
    value = static_cast<uint16_t>(value - left);
    std::memcpy(row + 2 * i, &value, 2);
  }
}

}  // namespace

std::vector<uint8_t> encodeTiff(const Picture& picture, TiffCompression compression, const metadata::Metadata& carried,
                                const std::string& path) {
  const int channels = picture.channels();
  const size_t rowBytes = picture.rowBytes();
  const auto height = static_cast<size_t>(picture.height);
  // With rows of 9000 bytes a strip takes 262144 / 9000 = 29 of them. A row longer than 256 KiB
  // still gets a strip of its own, and the inner max avoids a division by zero.
  const size_t rowsPerStrip = std::max<size_t>(1, (256 * 1024) / std::max<size_t>(rowBytes, 1));
  std::vector<uint8_t> samples = chunkySamples(picture);

  // The last four bytes hold the place of the first directory's offset, known only at the end.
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
      // compressBound gives the worst case, so the output always has room; compress2 then sets
      // size to the bytes really written, and out shrinks to them.
      uLongf size = compressBound(static_cast<uLong>(rows * rowBytes));
      const size_t at = out.size();
      out.resize(at + size);
      if (compress2(out.data() + at, &size, strip, static_cast<uLong>(rows * rowBytes), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw ToolError(path, "cannot compress the TIFF's pixels");
      out.resize(at + size);
    }
    // The count is taken before the padding byte, which belongs to no strip and only makes the
    // next offset even.
    counts.push_back(static_cast<uint32_t>(out.size() - offsets.back()));
    if (out.size() % 2) out.push_back(0);
  }
  const bool grey = picture.isGrey();
  const auto shorts = [](std::vector<uint32_t> values) {
    tiff::Entry entry{0, 3, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t value : values) tiff::put16(entry.value, value);
    return entry;
  };
  const auto longs = [](const std::vector<uint32_t>& values) {
    tiff::Entry entry{0, 4, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t value : values) tiff::put32(entry.value, value);
    return entry;
  };
  const auto tagged = [](uint16_t tag, tiff::Entry entry) {
    entry.tag = tag;
    return entry;
  };
  const auto channelCount = static_cast<uint32_t>(channels);
  // Bits per sample needs one value for each channel: 16-bit RGBA gives 16 four times. The strip
  // offsets and counts run in parallel, one of each per strip.
  std::vector<tiff::Entry> entries = {
      tagged(256, longs({static_cast<uint32_t>(picture.width)})),
      tagged(257, longs({static_cast<uint32_t>(picture.height)})),
      tagged(258, shorts(std::vector<uint32_t>(channelCount, static_cast<uint32_t>(picture.bitsPerChannel)))),
      tagged(259, shorts({compression == TiffCompression::none ? 1u : 8u})),
      tagged(262, shorts({grey ? 1u : 2u})),
      tagged(273, longs(offsets)),
      tagged(277, shorts({channelCount})),
      tagged(278, longs({static_cast<uint32_t>(rowsPerStrip)})),
      tagged(279, longs(counts)),
      tagged(284, shorts({1})),
  };
  // Tells a reader to undo difference(), so it must be present exactly when the strips went
  // through it.
  if (compression == TiffCompression::deflate) entries.push_back(tagged(317, shorts({2})));
  if (picture.hasAlpha()) entries.push_back(tagged(338, shorts({2})));
  if (!carried.icc.empty())
    entries.push_back({tiff::iccProfileTag, 7, static_cast<uint32_t>(carried.icc.size()), carried.icc});
  // The EXIF block's first directory joins this one (the writer's own tags win); the EXIF, GPS
  // and interoperability directories it points to come before it.
  for (tiff::Entry& entry : tiff::describingEntries(tiff::Reader(carried.exif), out))
    entries.push_back(std::move(entry));
  // Comes after everything else has been placed in out; the offset it returns replaces the zeros
  // at bytes 4 to 7.
  const uint32_t directoryAt = tiff::appendDirectory(out, std::move(entries));
  std::memcpy(out.data() + 4, &directoryAt, 4);
  return out;
}

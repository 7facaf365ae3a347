// The rows filtered (one filter for all, or the adaptive choice per row) and deflated as a
// whole into one IDAT chunk.
#include "ZlibPngEncoder.h"

#include <zlib.h>

#include <cstdlib>

namespace png {
namespace {

// Most significant byte first, as PNG stores its integers: 13 becomes 0, 0, 0, 13.
void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the body alone, while the CRC also covers the four kind bytes, hence start is
// taken after the length is written. An empty body may be null.
void chunk(std::vector<uint8_t>& out, const char* kind, const uint8_t* body, size_t size) {
  put32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), body, body + size);
  put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Returns whichever neighbour lies nearest left + above - corner. With left 10, above 20 and
// corner 15 the estimate is 15, so corner wins. Ties go to left, then above; a decoder repeats
// this choice, so the order must stay.
uint8_t paeth(int left, int above, int corner) {
  const int estimate = left + above - corner;
  const int toLeft = std::abs(estimate - left), toAbove = std::abs(estimate - above),
            toCorner = std::abs(estimate - corner);
  if (toLeft <= toAbove && toLeft <= toCorner) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(toAbove <= toCorner ? above : corner);
}

// Row y, big-endian, filtered, after its filter byte.
void filterRow(const uint8_t* row, const uint8_t* previous, size_t length, size_t pixelBytes, RowFilter filter,
               uint8_t* out) {
  *out++ = static_cast<uint8_t>(filter);
  for (size_t i = 0; i < length; ++i) {
    // The same byte of the pixel before, not the byte before; the first pixel of a row sees 0.
    const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
    const int above = previous != nullptr ? previous[i] : 0;
    const int corner = previous != nullptr && i >= pixelBytes ? previous[i - pixelBytes] : 0;
    int predicted = 0;
    switch (filter) {
      case RowFilter::none:
      case RowFilter::adaptive: break;
      case RowFilter::sub: predicted = left; break;
      case RowFilter::up: predicted = above; break;
      case RowFilter::average: predicted = (left + above) / 2; break;
      case RowFilter::paeth: predicted = paeth(left, above, corner); break;
    }
    // Wraps modulo 256, which the decoder's addition undoes: 5 predicted as 250 is stored as 11,
    // and 250 + 11 wraps back to 5.
    out[i] = static_cast<uint8_t>(row[i] - predicted);
  }
}

}  // namespace

// Takes rows without padding, 16-bit samples low byte first, and returns the complete PNG, or an
// empty vector when deflate fails.
std::vector<uint8_t> encode(const std::vector<uint8_t>& samples, int width, int height, ColourType colour, int bits,
                            const Settings& settings) {
  const int channels = colour == ColourType::grey        ? 1
                       : colour == ColourType::greyAlpha ? 2
                       : colour == ColourType::rgb       ? 3
                                                         : 4;
  const size_t pixelBytes = static_cast<size_t>(channels) * (bits / 8);
  const size_t rowBytes = pixelBytes * static_cast<size_t>(width);
  // The rows in PNG's big-endian samples, kept one row back for the filters that look above.
  std::vector<uint8_t> current(rowBytes), previous(rowBytes), filtered(rowBytes + 1), trial(rowBytes + 1);
  z_stream stream{};
  if (deflateInit(&stream, settings.level) != Z_OK) return {};
  // The loop never gives deflate more output space, so this one buffer has to hold the entire
  // stream.
  std::vector<uint8_t> packed(deflateBound(&stream, static_cast<uLong>((rowBytes + 1) * static_cast<size_t>(height))));
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  bool failed = false;
  for (int y = 0; y < height && !failed; ++y) {
    const uint8_t* source = samples.data() + rowBytes * static_cast<size_t>(y);
    if (bits == 16) {
      for (size_t i = 0; i + 1 < rowBytes; i += 2) {
        current[i] = source[i + 1];
        current[i + 1] = source[i];
      }
    } else {
      current.assign(source, source + rowBytes);
    }
    const uint8_t* above = y > 0 ? previous.data() : nullptr;
    if (settings.filter == RowFilter::adaptive) {
      // Starts at the largest value so that the first candidate is taken and filtered never keeps
      // the row before.
      unsigned long long best = ~0ull;
      for (const RowFilter candidate : {RowFilter::none, RowFilter::sub, RowFilter::up, RowFilter::paeth}) {
        filterRow(current.data(), above, rowBytes, pixelBytes, candidate, trial.data());
        unsigned long long cost = 0;
        // Skips the filter byte and sums the residuals as signed magnitudes, so 255 costs 1, not
        // 255; the smallest sum is a guess at what deflates best.
        for (size_t i = 1; i < trial.size(); ++i)
          cost += static_cast<unsigned>(std::abs(static_cast<int8_t>(trial[i])));
        if (cost < best) {
          best = cost;
          filtered.swap(trial);
        }
      }
    } else {
      filterRow(current.data(), above, rowBytes, pixelBytes, settings.filter, filtered.data());
    }
    stream.next_in = filtered.data();
    stream.avail_in = static_cast<uInt>(filtered.size());
    // Only the last row ends the stream; input left unconsumed means the output buffer is full.
    failed = deflate(&stream, y + 1 == height ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR || stream.avail_in != 0;
    // The filters predict from unfiltered bytes, so the raw row is kept, not the filtered one.
    current.swap(previous);
  }
  // Without rows the loop never runs, so the stream is finished here.
  if (height == 0) failed = deflate(&stream, Z_FINISH) != Z_STREAM_END;
  const size_t packedSize = stream.total_out;
  deflateEnd(&stream);
  if (failed) return {};

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // The three zeros are deflate compression, the standard filter set and no interlacing.
  header.insert(header.end(), {static_cast<uint8_t>(bits), static_cast<uint8_t>(colour), 0, 0, 0});
  chunk(out, "IHDR", header.data(), header.size());
  chunk(out, "IDAT", packed.data(), packedSize);
  chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace png

// A PNG writer over zlib (Debian's mingw-w64 build), the candidate that png_benchmark weighs
// against the imaging component's encoder for apply-filter: a deflate level and a row filter of
// choice, everything else as small as a PNG can be.
#ifndef FILTERHOST_BENCH_ZLIBPNGENCODER_H
#define FILTERHOST_BENCH_ZLIBPNGENCODER_H

#include <cstdint>
#include <vector>

namespace png {

enum class ColourType : uint8_t { grey = 0, rgb = 2, greyAlpha = 4, rgba = 6 };
// adaptive: for each row the filter whose bytes, taken as signed, sum to the least (libpng's way).
enum class RowFilter : uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4, adaptive = 5 };

struct Settings {
  int level = 3;  // zlib's 1 (fastest) .. 9
  RowFilter filter = RowFilter::paeth;
};

// samples: rows top to bottom without padding, in PNG's channel order (grey, grey + alpha, RGB,
// RGBA), 8 bits or 16 bits a sample in the machine's order. Empty when zlib fails.
std::vector<uint8_t> encode(const std::vector<uint8_t>& samples, int width, int height, ColourType colour, int bits,
                            const Settings& settings = {});

}  // namespace png

#endif

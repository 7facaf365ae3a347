// The EXIF orientation of a JPEG or TIFF file, read from its own bytes, and the turn that makes its
// pixels upright. Plain C++ over byte views: built natively too, for the sanitizers.
#ifndef APPLY_FILTER_ORIENTATION_H
#define APPLY_FILTER_ORIENTATION_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orientation {

// The orientation tag (0x0112) of the EXIF block in a JPEG's APP1 segment: 1..8, or 1 when the
// file has none or its block is malformed. Every read stays inside bytes.
int readJpegOrientation(std::span<const uint8_t> bytes);
// The orientation tag of a TIFF file's first directory, the same way.
int readTiffOrientation(std::span<const uint8_t> bytes);

// Turns an image of width x height pixels of pixelBytes bytes each (rows top to bottom, no
// padding) upright for orientation 2..8; 1 and unknown values leave it as it is. The width and
// height are swapped for 5..8.
void makeUpright(std::vector<uint8_t>& pixels, int& width, int& height, size_t pixelBytes, int orientation);

}  // namespace orientation

#endif

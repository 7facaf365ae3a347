// JPEG files written by the tool itself (stb_image_write), so that --quality means the same
// wherever the tool runs: Wine's imaging component ignores the encoder's ImageQuality option.
#ifndef APPLY_FILTER_JPEGENCODER_H
#define APPLY_FILTER_JPEGENCODER_H

#include <cstdint>
#include <string>
#include <vector>

// The largest side a JPEG frame header holds.
constexpr int largestJpegSide = 65535;

// A baseline JPEG of packed 8-bit RGB rows, top first, at quality 1..100 (above 90 the colour is
// not subsampled). Throws ToolError naming path when a side is above largestJpegSide.
std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                                const std::string& path);

#endif

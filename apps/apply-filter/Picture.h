// An image as apply-filter hands it to a filter: interleaved 8-bit RGB, rows top to bottom,
// with any alpha channel kept aside so that the filter sees only the colour planes.
#ifndef APPLY_FILTER_PICTURE_H
#define APPLY_FILTER_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;    // width x height x 3
  std::vector<uint8_t> alpha;  // width x height, or empty when the image has none
};

enum class PictureFormat { png, bmp };

// The largest image a filter accepts: 300000 pixels a side, and width x height x 3 bytes of RGB
// within the library's byte count, an int. Plug-ins that do not take sides above 32767 refuse
// such images themselves when they run.
constexpr int largestSide = 300000;
constexpr long long largestByteCount = 2147483647;

// Checks the file's header (format, size) without decoding the pixels; throws ToolError.
void checkPictureFile(const std::string& path);
// Decodes PNG, JPEG, BMP or TGA; greyscale is widened to RGB. Throws ToolError naming the file.
Picture readPicture(const std::string& path);
// The output format that the file name's extension asks for; throws ToolError for others.
PictureFormat formatForOutput(const std::string& path);
// The encoded file, alpha included when the picture has one.
std::vector<uint8_t> encodePicture(const Picture& picture, PictureFormat format);

#endif

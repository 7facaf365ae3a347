// An image as apply-filter holds it between the file and the filter: the pixels in the layout
// and depth the file gave (grey, grey + alpha, BGR, BGRA at 8 bits; grey, RGB, RGBA at 16),
// rows top to bottom without padding, upright whatever orientation the file recorded.
#ifndef APPLY_FILTER_PICTURE_H
#define APPLY_FILTER_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageMetadata.h"

struct Picture {
  int width = 0;
  int height = 0;
  int layout = 0;          // a FILTERHOST_LAYOUT_* value
  int bitsPerChannel = 8;  // 8 or 16; 16-bit samples are native numbers 0..65535
  std::vector<uint8_t> samples;

  int channels() const;
  bool hasAlpha() const;
  bool isGrey() const;
  size_t pixelBytes() const { return static_cast<size_t>(channels()) * (bitsPerChannel / 8); }
  size_t rowBytes() const { return static_cast<size_t>(width) * pixelBytes(); }
};

enum class PictureFormat { png, jpeg, tiff, bmp };

// The largest image a filter accepts: 300000 pixels a side, and width x height x 3 bytes of RGB
// within the library's byte count, an int. Plug-ins that do not take sides above 32767 refuse
// such images themselves when they run.
constexpr int largestSide = 300000;
constexpr long long largestByteCount = 2147483647;

// Options of the encoders.
struct EncodeOptions {
  int jpegQuality = 90;     // 1..100
  bool tiffDeflate = true;  // TIFF: Deflate-compressed (lossless); false: uncompressed
};

// Checks the file's header (format, size, and that the output format holds its sides) without
// decoding the pixels; throws ToolError.
void checkPictureFile(const std::string& path, PictureFormat output);
// Decodes the file's bytes, read already, as PNG, JPEG, TIFF, BMP or GIF (the first frame) with
// its own depth and alpha, and turns a JPEG or TIFF upright by its orientation. Throws ToolError
// naming the file (path names it in messages).
Picture readPicture(const std::string& path, const std::vector<uint8_t>& bytes);
// A selection mask from an image file: its pixels as 8-bit grey (colour is turned to its
// luminance, alpha ignored), upright like readPicture. Throws ToolError naming the file.
Picture readMask(const std::string& path);
// The output format that the file name's extension asks for; throws ToolError for others.
PictureFormat formatForOutput(const std::string& path);
// The encoded file, with the carried metadata where its format holds it (JPEG, PNG, TIFF: EXIF
// and profile; BMP: the profile). Where the format cannot hold the picture's depth or alpha, the
// file gets what it can hold and a line on stderr says so, naming path.
std::vector<uint8_t> encodePicture(const Picture& picture, PictureFormat format, const EncodeOptions& options,
                                   const metadata::Metadata& carried, const std::string& path);

#endif

// Reading and writing image files with stb_image and stb_image_write, in memory, so that the
// file itself is read and written through the checked calls of FileSystem.
#include "Picture.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "FileSystem.h"
#include "ImageHeader.h"
#include "ToolError.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

struct Header {
  int width = 0;
  int height = 0;
  int channels = 0;
};

// The host describes the image's size in bytes with a 32-bit number.
void checkSides(const std::string& path, int64_t width, int64_t height) {
  if (width > largestSide || height > largestSide || width * height * 3 > largestByteCount)
    throw ToolError(path, "image is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; filters take at most " + std::to_string(largestSide) +
                              " pixels a side and " + std::to_string(largestByteCount) +
                              " bytes of RGB (width x height x 3)");
}

Header readHeader(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > INT_MAX) throw ToolError(path, "file too large");
  // The decoder refuses a huge declared size as unreadable; the size itself is the reason.
  if (const auto declared = declaredImageSize(bytes)) checkSides(path, declared->width, declared->height);
  Header header;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &header.width,
                             &header.height, &header.channels)) {
    const auto declared = declaredImageSize(bytes);
    if (declared && std::string(stbi_failure_reason()) == "too large")
      throw ToolError(path, "image is " + std::to_string(declared->width) + " x " +
                                std::to_string(declared->height) + " pixels, too large to decode");
    throw ToolError(path, std::string("not a readable PNG, JPEG, BMP or TGA image (") +
                              stbi_failure_reason() + ")");
  }
  checkSides(path, header.width, header.height);
  return header;
}

void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

void checkPictureFile(const std::string& path) { readHeader(path, files::readWholeFile(path)); }

Picture readPicture(const std::string& path) {
  const std::vector<uint8_t> bytes = files::readWholeFile(path);
  const Header header = readHeader(path, bytes);
  // Grey (1) and grey with alpha (2) are widened to RGB and RGBA by the decoder.
  const bool hasAlpha = header.channels == 2 || header.channels == 4;
  const int wanted = hasAlpha ? 4 : 3;
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<unsigned char, StbFree> decoded(stbi_load_from_memory(
      bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, wanted));
  if (!decoded) throw ToolError(path, std::string("cannot decode image (") + stbi_failure_reason() + ")");
  if (width != header.width || height != header.height || width < 1 || height < 1)
    throw ToolError(path, "image header and pixels disagree");

  Picture picture;
  picture.width = width;
  picture.height = height;
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  picture.rgb.resize(pixelCount * 3);
  if (hasAlpha) picture.alpha.resize(pixelCount);
  const unsigned char* source = decoded.get();
  for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
    const unsigned char* from = source + pixel * static_cast<size_t>(wanted);
    picture.rgb[pixel * 3] = from[0];
    picture.rgb[pixel * 3 + 1] = from[1];
    picture.rgb[pixel * 3 + 2] = from[2];
    if (hasAlpha) picture.alpha[pixel] = from[3];
  }
  return picture;
}

PictureFormat formatForOutput(const std::string& path) {
  const std::string extension = files::extension(path);
  if (extension == "png") return PictureFormat::png;
  if (extension == "bmp") return PictureFormat::bmp;
  throw ToolError(path, "cannot write ." + extension + " files; name the output .png or .bmp");
}

std::vector<uint8_t> encodePicture(const Picture& picture, PictureFormat format) {
  const bool hasAlpha = !picture.alpha.empty();
  const int channels = hasAlpha ? 4 : 3;
  const size_t pixelCount = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  std::vector<uint8_t> interleaved;
  const uint8_t* pixels = picture.rgb.data();
  if (hasAlpha) {
    interleaved.resize(pixelCount * 4);
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
      interleaved[pixel * 4] = picture.rgb[pixel * 3];
      interleaved[pixel * 4 + 1] = picture.rgb[pixel * 3 + 1];
      interleaved[pixel * 4 + 2] = picture.rgb[pixel * 3 + 2];
      interleaved[pixel * 4 + 3] = picture.alpha[pixel];
    }
    pixels = interleaved.data();
  }
  std::vector<uint8_t> encoded;
  const int ok = format == PictureFormat::png
                     ? stbi_write_png_to_func(appendBytes, &encoded, picture.width, picture.height,
                                              channels, pixels, picture.width * channels)
                     : stbi_write_bmp_to_func(appendBytes, &encoded, picture.width, picture.height,
                                              channels, pixels);
  if (!ok || encoded.empty()) throw ToolError("", "cannot encode the image");
  return encoded;
}

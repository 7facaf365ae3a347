// stb_image_write's JPEG writer into memory.
#include "JpegEncoder.h"

#include "ToolError.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                                const std::string& path) {
  if (width > largestJpegSide || height > largestJpegSide)
    throw ToolError(path, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; JPEG holds at most " + std::to_string(largestJpegSide) + " a side");
  std::vector<uint8_t> out;
  // The writer's offsets are ints: the tool's images keep width x height x 3 within one.
  if (!stbi_write_jpg_to_func(append, &out, width, height, 3, rgb.data(), quality))
    throw ToolError(path, "cannot encode the image as JPEG");
  return out;
}

// Fuzz entry for the tool's own readers of image files: the header sizes, the TGA bytes check
// and stb's TGA decoder behind it, the JPEG and TIFF orientation, and the EXIF block gathered
// from a TIFF's directories (a block copied again must come back the same). Every read must stay inside
// the bytes (ASan watches libFuzzer's exact-size copy), and a TGA whose header check passed must
// decode without the decoder asking for a byte past the end.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "portable/ImageHeader.h"
#include "portable/Orientation.h"
#include "portable/TgaReader.h"
#include "portable/TiffDirectory.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Decoding allocates width x height x channels: kept small, so that a run finds faults, not
// the memory limit.
constexpr int64_t largestFuzzedPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const auto signedSize = signedImageSize(bytes);
  const auto declared = declaredImageSize(bytes);
  if (signedSize) require(declared && declared->width == signedSize->width && declared->height == signedSize->height);

  const int orientation = orientation::readJpegOrientation(std::span<const uint8_t>(bytes));
  require(orientation >= 1 && orientation <= 8);

  const int tiffOrientation = orientation::readTiffOrientation(std::span<const uint8_t>(bytes));
  require(tiffOrientation >= 1 && tiffOrientation <= 8);
  const std::vector<uint8_t> exif = tiff::exifBlockOf(tiff::Reader(bytes));
  if (!exif.empty()) require(tiff::exifBlockOf(tiff::Reader(exif)) == exif);

  int width = 0, height = 0, channels = 0;
  if (tgaInfo(bytes, &width, &height, &channels) && width > 0 && height > 0 &&
      int64_t{width} * height <= largestFuzzedPixels && tgaPixelsPresent(bytes)) {
    const TgaPixels tga = decodeTgaPixels(bytes);
    require(!tga.endedShort);
    if (!tga.samples.empty()) {
      require(tga.width == width && tga.height == height);
      require(tga.samples.size() == size_t(width) * size_t(height) * size_t(tga.channels));
      // Turned as a JPEG of these pixels would be: stays inside the buffer, keeps its size.
      std::vector<uint8_t> pixels = tga.samples;
      int w = tga.width, h = tga.height;
      orientation::makeUpright(pixels, w, h, size_t(tga.channels), 1 + int(size % 8));
      require(pixels.size() == tga.samples.size() && int64_t{w} * h == int64_t{width} * height);
    }
  }
  return 0;
}

// The pixel size an image file declares in its header, read without decoding. The decoder
// refuses huge sizes with its own words; this lets the tool name the size instead.
#ifndef APPLY_FILTER_IMAGEHEADER_H
#define APPLY_FILTER_IMAGEHEADER_H

#include <cstdint>
#include <optional>
#include <vector>

struct DeclaredSize {
  int64_t width = 0;
  int64_t height = 0;
};

// PNG (IHDR), BMP (info header), JPEG (first start-of-frame) and TGA; nullopt for anything else
// or a header cut short.
std::optional<DeclaredSize> declaredImageSize(const std::vector<uint8_t>& bytes);
// The same for PNG, BMP and JPEG alone, whose first bytes name the format (a TGA header has no
// signature: random bytes may pass for one).
std::optional<DeclaredSize> signedImageSize(const std::vector<uint8_t>& bytes);
// Whether a TGA file holds every byte its header's pixels need, as stb_image reads them: the
// identification field, the colour map of a colour-mapped image, then width x height pixels,
// stored plainly or as run-length packets (walked to their end). Without it the decoder reads
// zeros past the end, or leaves its buffer as the allocator gave it.
bool tgaPixelsPresent(const std::vector<uint8_t>& bytes);

#endif

/*
 * Decodes a TGA file held in memory into interleaved 8-bit samples, through stb_image. The header
 * is checked first, straight from memory; the decode then pulls the same bytes through callbacks
 * that share one Source. Their ranShort mark is read once the decoder returns, and only a decode
 * that leaves it clear yields samples.
 */
#include "TgaReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

// The file as stb's callbacks see it. A read asked for at the end means the decoder wanted a
// byte the file does not have: stb then goes on with zeros, which this refuses.
struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
  bool ranShort = false;
};

int readSome(void* user, char* into, int size) {
  auto* source = static_cast<Source*>(user);
  const size_t left = source->bytes->size() - source->at;
  // With 10 bytes left, a request for 128 returns 10 and sets no mark, since stb may ask for a
  // full buffer when it needs less.
  if (size > 0 && left == 0) source->ranShort = true;
  const size_t count = std::min(left, static_cast<size_t>(size > 0 ? size : 0));
  std::memcpy(into, source->bytes->data() + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}
void skipSome(void* user, int count) {
  auto* source = static_cast<Source*>(user);
  const size_t left = source->bytes->size() - source->at;
  // A skip of 8 with 5 left stops at the end and is marked, so at never passes the size and left
  // cannot wrap.
  if (count > 0 && static_cast<size_t>(count) > left) source->ranShort = true;
  source->at += count < 0 ? 0 : std::min(left, static_cast<size_t>(count));
}
int atEnd(void* user) {
  auto* source = static_cast<Source*>(user);
  return source->at >= source->bytes->size() ? 1 : 0;
}

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

bool tgaInfo(const std::vector<uint8_t>& bytes, int* width, int* height, int* channels) {
  // stb takes the length as an int, so a larger file is refused before the cast.
  return bytes.size() <= INT_MAX &&
         stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), width, height, channels) != 0;
}

TgaPixels decodeTgaPixels(const std::vector<uint8_t>& bytes) {
  TgaPixels result;
  int channels = 0;
  // From here on a failed result still carries the header's width and height.
  if (!tgaInfo(bytes, &result.width, &result.height, &channels)) {
    result.failure = "not a TGA image";
    return result;
  }
  Source source{&bytes};
  const stbi_io_callbacks callbacks{readSome, skipSome, atEnd};
  int width = 0, height = 0;
  // The final 0 keeps the file's own channel count.
  std::unique_ptr<unsigned char, StbFree> decoded(
      stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 0));
  if (!decoded || width < 1 || height < 1 || channels < 1 || channels > 4) {
    result.failure = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "no pixels";
    return result;
  }
  if (source.ranShort) {
    result.endedShort = true;
    result.failure = "the file ends before its last pixel";
    return result;
  }
  result.width = width;
  result.height = height;
  result.channels = channels;
  // For 3 x 2 pixels of 4 channels, 24 bytes are copied, because decoded frees stb's buffer on
  // return.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  result.samples.assign(decoded.get(), decoded.get() + count);
  return result;
}

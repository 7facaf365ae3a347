// TGA files through stb_image, which reads them from a callback here so that a file that ends
// before its pixels do is refused instead of decoded from zeros. Plain C++: built natively too,
// for the fuzzers.
#ifndef APPLY_FILTER_TGAREADER_H
#define APPLY_FILTER_TGAREADER_H

#include <cstdint>
#include <string>
#include <vector>

struct TgaPixels {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 8 bits each, rows top to bottom
  std::vector<uint8_t> samples;
  std::string failure;      // why there are none, when samples is empty
  bool endedShort = false;  // the decoder asked for bytes past the end (a failure too)
};

// The sides and channels a TGA header declares; false when the bytes are no TGA stb reads.
bool tgaInfo(const std::vector<uint8_t>& bytes, int* width, int* height, int* channels);
// The decoded pixels, or a failure: not a TGA, or the file ends before its last pixel. The
// header is not checked here (tgaPixelsPresent does that, before the decoder allocates).
TgaPixels decodeTgaPixels(const std::vector<uint8_t>& bytes);

#endif

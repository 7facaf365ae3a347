// The tests' picture.
#include "support/TestImage.h"

namespace testsupport {

// 13 is odd, so the values repeat only after 256 positions: index 19 gives 252, and index 20 gives
// 265, which wraps to 9.
unsigned char patternAt(size_t index) { return static_cast<unsigned char>(index * 13 + 5); }

Image::Image(int rows, int columns) : bytes(static_cast<size_t>(rows) * columns * 3) {
  bytes = original();
  // Filled in last, so that the pointer refers to the final buffer.
  view = {static_cast<int>(bytes.size()), rows, columns, bytes.data()};
}

std::vector<unsigned char> Image::original() const {
  std::vector<unsigned char> pattern(bytes.size());
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = patternAt(i);
  return pattern;
}

}  // namespace testsupport

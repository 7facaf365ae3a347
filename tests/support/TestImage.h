// The tests' picture: 8-bit RGB whose bytes follow a pattern that differs from position to
// position, in the C interface's description, with the pattern to compare results against.
#ifndef FILTERHOST_TESTS_SUPPORT_TESTIMAGE_H
#define FILTERHOST_TESTS_SUPPORT_TESTIMAGE_H

#include <cstddef>
#include <vector>

#include "filterhost/filterhost_c.h"

namespace testsupport {

// The pattern's byte at index: 256 bytes in a row all differ.
unsigned char patternAt(size_t index);

struct Image {
  std::vector<unsigned char> bytes;
  filterhost_image view{};
  // 8 x 20 is the second-process restorer's standard picture.
  explicit Image(int rows = 8, int columns = 20);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  std::vector<unsigned char> original() const;  // the bytes as made, before any filter ran
};

}  // namespace testsupport

#endif

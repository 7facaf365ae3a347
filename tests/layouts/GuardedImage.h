// An application's image between two inaccessible pages: any read or write before its first
// byte or after its last ends the test process, and the padding after each row is checked.
#ifndef FILTERHOST_TESTS_LAYOUTS_GUARDEDIMAGE_H
#define FILTERHOST_TESTS_LAYOUTS_GUARDEDIMAGE_H

#include <cstddef>
#include <cstdint>

#include "filterhost/filterhost_c.h"

class GuardedBlock {
 public:
  // size bytes, flush against the leading guard page when atStart, else the trailing one.
  GuardedBlock(size_t size, bool atStart);
  ~GuardedBlock();
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* region_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

constexpr uint8_t kPadding = 0x5A;

// The pixels of an image in a guarded block, padding bytes set to kPadding, samples numbered.
struct GuardedImage {
  filterhost_image_description description{};
  GuardedBlock block;

  GuardedImage(int width, int height, int layout, int bits, int padding, bool bottomUp, bool atStart);
  int channels() const;
  uint8_t* at(int y, int x, int channel) const;  // y counted from the top
  uint32_t sample(int y, int x, int channel) const;
  void setSample(int y, int x, int channel, uint32_t value);
  bool paddingIntact() const;
};

#endif

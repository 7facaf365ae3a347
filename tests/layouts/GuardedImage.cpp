// Guard pages from VirtualAlloc and VirtualProtect around each test image.
#include "GuardedImage.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace {
size_t pageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
}  // namespace

// Rounds the size up to whole pages and adds a guard page on each side. With 4096-byte pages, 396
// bytes take one data page of three, and the data starts at offset 4096 when atStart, else at 8192
// - 396 = 7796. Only the flush side faults at the first stray byte; the other has slack up to the
// page's end.
GuardedBlock::GuardedBlock(size_t size, bool atStart) : size_(size) {
  const size_t page = pageSize();
  const size_t dataPages = (size + page - 1) / page;
  const size_t total = (dataPages + 2) * page;
  region_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (region_ == nullptr) throw std::runtime_error("VirtualAlloc failed");
  DWORD old = 0;
  // VirtualProtect fails without somewhere to store the old protection, so old is passed though
  // nothing reads it.
  VirtualProtect(region_, page, PAGE_NOACCESS, &old);
  VirtualProtect(region_ + (dataPages + 1) * page, page, PAGE_NOACCESS, &old);
  data_ = atStart ? region_ + page : region_ + (dataPages + 1) * page - size;
}

// MEM_RELEASE takes the base of the reservation and a size of 0, hence region_ and not data_.
GuardedBlock::~GuardedBlock() { VirtualFree(region_, 0, MEM_RELEASE); }

namespace {
int channelsOf(int layout) {
  switch (layout) {
    case FILTERHOST_LAYOUT_GREY: return 1;
    case FILTERHOST_LAYOUT_GREY_ALPHA: return 2;
    case FILTERHOST_LAYOUT_RGBA:
    case FILTERHOST_LAYOUT_BGRA: return 4;
    default: return 3;
  }
}
// padding counts bytes at either depth: 13 RGBA pixels of 16 bits with padding 5 give 13 * 4 * 2 +
// 5 = 109.
size_t rowBytesOf(int width, int layout, int bits, int padding) {
  return static_cast<size_t>(width) * channelsOf(layout) * (bits / 8) + padding;
}
}  // namespace

GuardedImage::GuardedImage(int width, int height, int layout, int bits, int padding, bool bottomUp, bool atStart)
    : block(rowBytesOf(width, layout, bits, padding) * height, atStart) {
  description.width = width;
  description.height = height;
  description.rowBytes = static_cast<int>(rowBytesOf(width, layout, bits, padding));
  description.bottomUp = bottomUp ? 1 : 0;
  description.layout = layout;
  description.bitsPerChannel = bits;
  description.pixels = block.data();
  // Fills pixels and padding alike; the loop below then overwrites only the samples.
  std::memset(block.data(), kPadding, block.size());
  // The seed leaves out padding, row order and guard side, so images differing only in those hold
  // the same samples.
  uint32_t state = static_cast<uint32_t>(width * 31 + height * 7 + layout * 3 + bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels(); ++c) {
        state = state * 1664525u + 1013904223u;
        setSample(y, x, c, bits == 16 ? state >> 16 : state >> 24);
      }
}

int GuardedImage::channels() const { return channelsOf(description.layout); }

uint8_t* GuardedImage::at(int y, int x, int channel) const {
  // Bottom-up with height 9, y 0 is stored row 8.
  const int stored = description.bottomUp ? description.height - 1 - y : y;
  const int sample = description.bitsPerChannel / 8;
  return description.pixels + static_cast<size_t>(stored) * description.rowBytes +
         (static_cast<size_t>(x) * channels() + channel) * sample;
}

uint32_t GuardedImage::sample(int y, int x, int channel) const {
  if (description.bitsPerChannel == 8) return *at(y, x, channel);
  uint16_t value;
  // Odd row padding can leave a 16-bit sample at an odd address, so it is copied bytewise.
  std::memcpy(&value, at(y, x, channel), 2);
  return value;
}

void GuardedImage::setSample(int y, int x, int channel, uint32_t value) {
  if (description.bitsPerChannel == 8) {
    *at(y, x, channel) = static_cast<uint8_t>(value);
  } else {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(at(y, x, channel), &v, 2);
  }
}

bool GuardedImage::paddingIntact() const {
  // Rows are walked as stored, since row order doesn't matter here; without padding the result is
  // true.
  const size_t used = static_cast<size_t>(description.width) * channels() * (description.bitsPerChannel / 8);
  for (int row = 0; row < description.height; ++row)
    for (size_t i = used; i < static_cast<size_t>(description.rowBytes); ++i)
      if (description.pixels[static_cast<size_t>(row) * description.rowBytes + i] != kPadding) return false;
  return true;
}

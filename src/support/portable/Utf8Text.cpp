// UTF-8 by its bit patterns: a lead byte announces 1-4 bytes, each continuation is 10xxxxxx.
#include "support/portable/Utf8Text.h"

#include <cstdint>

namespace support::utf8 {
namespace {
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

bool isWellFormed(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t low = 0;  // the smallest code point of that length: smaller ones are overlong
    uint32_t value = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, low = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, low = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, low = 0x10000, value = lead & 0x07;
    } else {
      return false;
    }
    if (length > text.size() - at) return false;
    for (size_t i = 1; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + i]);
      if (!isContinuation(byte)) return false;
      value = value << 6 | (byte & 0x3F);
    }
    if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

size_t cutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // While the first byte left out continues a sequence, the cut moves back: it ends before
  // that sequence's lead byte.
  size_t cut = limit;
  while (cut > 0 && isContinuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

}  // namespace support::utf8

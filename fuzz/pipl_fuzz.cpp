// Fuzz entry for the property-list walk: any bytes as a whole "PiPL" resource. The walk must
// stay inside them (ASan watches libFuzzer's exact-size copy), and an accepted list must
// describe a filter the catalog can hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "catalog/PiplParser.h"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

bool hasZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  const auto info = pipl::parsePropertyList(bytes);
  if (!info) return 0;

  // Only a list of version 0 with its header complete is read at all.
  require(size >= 10);
  int32_t listVersion = 0;
  std::memcpy(&listVersion, data + 2, 4);
  require(listVersion == 0);
  // Texts end at their first zero byte; a name comes from a length byte, so at most 255.
  require(!hasZeroByte(info->name) && info->name.size() <= 255);
  require(!hasZeroByte(info->category) && info->category.size() <= 255);
  require(!info->entryPoint.empty() && !hasZeroByte(info->entryPoint));
  require(info->entryPoint.size() < size || info->entryPoint == pipl::defaultEntryPoint);

  // The walk depends on the bytes alone.
  const auto again = pipl::parsePropertyList(bytes);
  require(again && again->name == info->name && again->entryPoint == info->entryPoint &&
          again->category == info->category);
  return 0;
}

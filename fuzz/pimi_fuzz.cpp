// Fuzz entry for the legacy filter description: any bytes as a whole "PiMI" resource. Besides
// staying inside them, the reader must agree with the layout read plainly: a zero-terminated
// name at offset 2, eleven bytes, then four spaces, the name cut to 255 characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "catalog/portable/PimiParser.h"

namespace {
// The layout as a plain walk over the bytes, with the same cut of long names.
std::optional<std::string> expectedName(const uint8_t* data, size_t size) {
  if (size < 2) return std::nullopt;
  const void* zero = std::memchr(data + 2, 0, size - 2);
  if (zero == nullptr) return std::nullopt;
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data + 2));
  const size_t codeAt = 2 + length + 1 + 11;
  if (codeAt > size || size - codeAt < 4) return std::nullopt;
  if (std::memcmp(data + codeAt, "    ", 4) != 0) return std::nullopt;
  const size_t kept = length < catalog::pimi::longestName ? length : catalog::pimi::longestName;
  return std::string(reinterpret_cast<const char*>(data) + 2, kept);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto name = catalog::pimi::parseLegacyName(std::as_bytes(std::span(data, size)));
  if (name != expectedName(data, size)) std::abort();
  return 0;
}

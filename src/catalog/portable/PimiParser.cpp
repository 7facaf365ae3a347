// The legacy filter description: two bytes, the name with its zero byte, eleven bytes, then the
// four-space code that marks a filter. Every read is bounded by the resource's bytes.
#include "catalog/portable/PimiParser.h"

#include <cstdint>

#include "support/portable/ByteReader.h"

namespace catalog::pimi {
namespace {
constexpr size_t nameOffset = 2;
constexpr size_t gapAfterName = 11;
constexpr uint32_t fourSpaces = 0x20202020;
}  // namespace

std::optional<std::string> parseLegacyName(std::span<const std::byte> bytes) {
  support::ByteReader reader(bytes);
  if (!reader.seek(nameOffset)) return std::nullopt;
  size_t length = 0;
  for (;;) {
    const auto c = reader.readUint8();
    if (!c) return std::nullopt;  // no zero byte before the end
    if (*c == 0) break;
    ++length;
  }
  if (!reader.skip(gapAfterName)) return std::nullopt;
  const auto code = reader.readUint32();
  if (!code || *code != fourSpaces) return std::nullopt;
  const size_t kept = length < longestName ? length : longestName;
  return std::string(reinterpret_cast<const char*>(bytes.data()) + nameOffset, kept);
}

}  // namespace catalog::pimi

// Fuzz entry for the property-list walk: any bytes as a whole "PiPL" resource. The walk must
// stay inside them (ASan watches libFuzzer's exact-size copy) and agree with a plain offset walk
// of the same layout written here: header, then 16-byte property headers with their data padded
// to a multiple of 4, 'kind', 'vers' and 'host' (but for '8BIM') refusing, texts ended at their first zero byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "catalog/portable/PiplParser.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

int32_t int32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int16_t int16At(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t code(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
         uint32_t(uint8_t(c[3]));
}

// A length byte and that many characters inside the data, cut at the first zero among them.
std::optional<std::string> countedText(const uint8_t* data, size_t length) {
  if (length == 0 || data[0] > length - 1) return std::nullopt;
  const size_t characters = data[0];
  const void* zero = std::memchr(data + 1, 0, characters);
  const size_t kept = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data + 1)) : characters;
  return std::string(reinterpret_cast<const char*>(data + 1), kept);
}

// The list read by offsets alone; the choices are the reader's own: a malformed category is
// dropped, the 64-bit entry point wins over the 32-bit one, an empty one means the default,
// and the padding of the last property may be cut off by the end of the resource.
std::optional<catalog::pipl::PropertyListInfo> plainWalk(const uint8_t* data, size_t size) {
  if (size < 10 || int32At(data + 2) != 0) return std::nullopt;
  const int32_t count = int32At(data + 6);
  size_t offset = 10;
  catalog::pipl::PropertyListInfo info;
  std::optional<std::string> entry32, entry64;
  for (int32_t index = 0; index < count; ++index) {
    if (size - offset < 16) return std::nullopt;
    const uint8_t* header = data + offset;
    uint32_t key;
    std::memcpy(&key, header + 4, 4);
    const int32_t length = int32At(header + 12);
    if (length < 0 || static_cast<size_t>(length) > size - offset - 16) return std::nullopt;
    const uint8_t* body = header + 16;
    const size_t n = static_cast<size_t>(length);
    if (key == code("kind")) {
      if (n < 4) return std::nullopt;
      uint32_t kind;
      std::memcpy(&kind, body, 4);
      if (kind != code("8BFM")) return std::nullopt;
    } else if (key == code("vers")) {
      if (n < 4 || int16At(body) < 0 || int16At(body + 2) > 4) return std::nullopt;
    } else if (key == code("host")) {
      uint32_t host = 0;
      if (n >= 4) std::memcpy(&host, body, 4);
      if (n < 4 || host != code("8BIM")) return std::nullopt;
    } else if (key == code("name")) {
      auto text = countedText(body, n);
      if (!text) return std::nullopt;
      info.name = *text;
    } else if (key == code("catg")) {
      if (auto text = countedText(body, n)) info.category = *text;
    } else if (key == code("wx86") || key == code("8664")) {
      const void* zero = n ? std::memchr(body, 0, n) : nullptr;
      if (zero == nullptr) return std::nullopt;
      std::string text(reinterpret_cast<const char*>(body),
                       static_cast<size_t>(static_cast<const uint8_t*>(zero) - body));
      (key == code("8664") ? entry64 : entry32) = text;
    }
    offset += 16 + n;
    const size_t padding = (4 - n % 4) % 4;
    offset += padding < size - offset ? padding : size - offset;
  }
  const std::optional<std::string>& chosen = entry64 ? entry64 : entry32;
  info.entryPoint = chosen && !chosen->empty() ? *chosen : catalog::pipl::defaultEntryPoint;
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto info = catalog::pipl::parsePropertyList(std::as_bytes(std::span(data, size)));
  const auto expected = plainWalk(data, size);
  require(info.has_value() == expected.has_value());
  if (!info) return 0;
  require(info->name == expected->name);
  require(info->category == expected->category);
  require(info->entryPoint == expected->entryPoint);
  // What the catalog takes: texts without zero bytes, a name of at most 255 characters.
  require(info->name.find('\0') == std::string::npos && info->name.size() <= 255);
  require(!info->entryPoint.empty() && info->entryPoint.find('\0') == std::string::npos);
  return 0;
}

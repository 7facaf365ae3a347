// Layout, little-endian: a 32-byte header ("FHSC", 16-bit format version and machine, 32-bit
// reserved zero and module count, 64-bit payload length and FNV-1a checksum of the payload),
// then per module its path, size, modification time, address size (one byte: 32 or 64), a byte
// that is 1 for a module with a .NET runtime header, filter count, each filter's name, entry
// point, category, 32-bit image modes, three bytes of filter cases (bit c - 1 for case c: given
// straight data, not filterable, copying no source), and the refusal text. Texts are a 32-bit length and that many
// bytes, with no zero byte among them.
#include "catalog/portable/CatalogCache.h"

#include <cstring>
#include <set>

#include "support/portable/ByteReader.h"

namespace catalog {
namespace {

constexpr char magic[4] = {'F', 'H', 'S', 'C'};
// Raised whenever the reading rules change, so that a cache of what older rules found is not used.
constexpr uint16_t formatVersion = 5;
constexpr size_t headerSize = 32;
constexpr uint32_t longestPath = 0x20000;  // 32767 UTF-16 units in UTF-8, with room
constexpr uint32_t longestName = 255;
constexpr uint32_t longestText = 0x10000;
constexpr uint32_t smallestFilter = 19;  // three empty texts, the modes and the three case bytes

uint64_t fnv1a(std::span<const std::byte> bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (std::byte b : bytes) {
    hash ^= std::to_integer<uint8_t>(b);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

class Writer {
 public:
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const std::byte*>(data);
    out.insert(out.end(), p, p + size);
  }
  template <typename T>
  void number(T value) {
    bytes(&value, sizeof value);  // every machine this library runs on is little-endian
  }
  void text(const std::string& value) {
    number(static_cast<uint32_t>(value.size()));
    bytes(value.data(), value.size());
  }
  std::vector<std::byte> out;
};

std::optional<std::string> readText(support::ByteReader& reader, uint32_t longest, bool mayBeEmpty) {
  const auto length = reader.readUint32();
  if (!length || *length > longest || (*length == 0 && !mayBeEmpty)) return std::nullopt;
  const auto chars = reader.readBytes(*length);
  if (!chars) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(chars->data()), chars->size());
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

std::optional<CachedModule> readModule(support::ByteReader& reader) {
  CachedModule module;
  auto path = readText(reader, longestPath, false);
  const auto size = reader.readUint64();
  const auto modified = reader.readUint64();
  const auto addressBits = reader.readUint8();
  const auto managed = reader.readUint8();
  const auto filterCount = reader.readUint32();
  if (!path || !size || !modified || !addressBits || !managed || !filterCount) return std::nullopt;
  if ((*addressBits != 32 && *addressBits != 64) || *managed > 1) return std::nullopt;
  module.report.managed = *managed == 1;
  module.addressBits = *addressBits;
  if (*filterCount > reader.remaining() / smallestFilter) return std::nullopt;
  module.path = std::move(*path);
  module.size = *size;
  module.modified = *modified;
  for (uint32_t i = 0; i < *filterCount; ++i) {
    auto name = readText(reader, longestName, true);
    auto entryPoint = readText(reader, longestText, false);
    auto category = readText(reader, longestText, true);
    const auto modes = reader.readUint32();
    const auto straight = reader.readUint8();
    const auto refused = reader.readUint8();
    const auto noCopy = reader.readUint8();
    if (!name || !entryPoint || !category || !modes || !straight || !refused || !noCopy || *straight > 0x7F ||
        *refused > 0x7F || *noCopy > 0x7F)
      return std::nullopt;
    module.report.filters.push_back(
        {std::move(*name), std::move(*entryPoint), std::move(*category), 0, *modes, *straight, *refused, *noCopy});
  }
  auto refusal = readText(reader, longestText, true);
  if (!refusal) return std::nullopt;
  // Either filters or a reason for having none, never both or neither.
  if (refusal->empty() == module.report.filters.empty()) return std::nullopt;
  module.report.refusal = std::move(*refusal);
  return module;
}

}  // namespace

std::vector<std::byte> encodeCache(const std::vector<CachedModule>& modules, uint16_t machine) {
  Writer payload;
  for (const CachedModule& module : modules) {
    payload.text(module.path);
    payload.number(module.size);
    payload.number(module.modified);
    payload.number(module.addressBits);
    payload.number(static_cast<uint8_t>(module.report.managed ? 1 : 0));
    payload.number(static_cast<uint32_t>(module.report.filters.size()));
    for (const FoundFilter& filter : module.report.filters) {
      payload.text(filter.name);
      payload.text(filter.entryPoint);
      payload.text(filter.category);
      payload.number(filter.modes);
      payload.number(filter.straightCases);
      payload.number(filter.refusedCases);
      payload.number(filter.noCopyCases);
    }
    payload.text(module.report.refusal);
  }
  Writer file;
  file.bytes(magic, sizeof magic);
  file.number(formatVersion);
  file.number(machine);
  file.number(uint32_t{0});
  file.number(static_cast<uint32_t>(modules.size()));
  file.number(static_cast<uint64_t>(payload.out.size()));
  file.number(fnv1a(payload.out));
  file.bytes(payload.out.data(), payload.out.size());
  return file.out;
}

std::optional<std::vector<CachedModule>> decodeCache(std::span<const std::byte> bytes, uint16_t machine) {
  support::ByteReader header(bytes);
  const auto start = header.readBytes(sizeof magic);
  if (!start || std::memcmp(start->data(), magic, sizeof magic) != 0) return std::nullopt;
  const auto version = header.readUint16();
  const auto writtenFor = header.readUint16();
  const auto reserved = header.readUint32();
  const auto count = header.readUint32();
  const auto payloadSize = header.readUint64();
  const auto checksum = header.readUint64();
  if (!version || !writtenFor || !reserved || !count || !payloadSize || !checksum) return std::nullopt;
  if (*version != formatVersion || *writtenFor != machine || *reserved != 0) return std::nullopt;
  if (header.position() != headerSize || *payloadSize != header.remaining()) return std::nullopt;
  const std::span<const std::byte> payload = bytes.subspan(headerSize);
  if (fnv1a(payload) != *checksum) return std::nullopt;

  support::ByteReader reader(payload);
  std::vector<CachedModule> modules;
  std::set<std::string> paths;
  for (uint32_t i = 0; i < *count; ++i) {
    auto module = readModule(reader);
    if (!module || !paths.insert(module->path).second) return std::nullopt;
    modules.push_back(std::move(*module));
  }
  if (reader.remaining() != 0) return std::nullopt;
  return modules;
}

}  // namespace catalog

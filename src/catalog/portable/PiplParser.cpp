// The property-list walk: a header, then properties of 16 header bytes and their data, each
// padded to a multiple of 4. Every read is bounded by the resource's bytes.
#include "catalog/portable/PiplParser.h"

#include <cstdint>

#include "run/portable/ImageLayout.h"
#include "support/portable/ByteReader.h"

namespace catalog::pipl {
namespace {

// Four-character codes as the interface stores them: the characters read as a big-endian number.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}

constexpr uint32_t keyKind = fourCharCode("kind");
constexpr uint32_t keyVersion = fourCharCode("vers");
constexpr uint32_t keyHost = fourCharCode("host");
constexpr uint32_t anyFilterHost = fourCharCode("8BIM");
constexpr uint32_t keyName = fourCharCode("name");
constexpr uint32_t keyCategory = fourCharCode("catg");
constexpr uint32_t keyEntryPoint32 = fourCharCode("wx86");
constexpr uint32_t keyEntryPoint64 = fourCharCode("8664");
constexpr uint32_t keyModes = fourCharCode("mode");
constexpr uint32_t keyFilterCases = fourCharCode("fici");
constexpr uint32_t kindFilter = fourCharCode("8BFM");
static_assert(keyKind == 0x6B696E64 && kindFilter == 0x3842464D);

constexpr int32_t supportedListVersion = 0;
constexpr int16_t highestMajorVersion = 4;

// A length byte and that many characters, ended at the first zero among them. Nothing when the
// characters run past the property's data.
std::optional<std::string> readCountedText(std::span<const std::byte> data) {
  if (data.empty()) return std::nullopt;
  const size_t length = std::to_integer<uint8_t>(data[0]);
  if (length > data.size() - 1) return std::nullopt;
  std::string text;
  for (size_t i = 1; i <= length; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

// A zero-terminated text inside the property's data; nothing when no zero byte ends it there.
std::optional<std::string> readTerminatedText(std::span<const std::byte> data) {
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == std::byte{0}) return std::string(reinterpret_cast<const char*>(data.data()), i);
  }
  return std::nullopt;
}

std::optional<uint32_t> readCode(std::span<const std::byte> data) { return support::ByteReader(data).readUint32(); }

// What 'fici' says, one bit per filter case (readFilterCases).
struct FilterCaseBits {
  uint8_t straight = run::pixels::defaultStraightCases;
  uint8_t refused = 0;
  uint8_t noCopy = 0;  // flags1 bit 0, "don't copy source to destination"
};

// The working state of one list; committed only when the whole list was read and accepted.
struct WorkingList {
  std::string name;
  std::string category;
  std::optional<std::string> entryPoint32;
  std::optional<std::string> entryPoint64;
  std::optional<uint32_t> modes;
  FilterCaseBits cases;
};

// 'mode': a big-endian word with bit 15 - m set for each mode m of 0..15, then a second word
// with bit 15 for mode 16 and bit 14 for mode 17 (which older lists leave out).
std::optional<uint32_t> readModes(std::span<const std::byte> data) {
  if (data.size() < 2) return std::nullopt;
  auto word = [&](size_t at) {
    return static_cast<uint32_t>((std::to_integer<uint32_t>(data[at]) << 8) | std::to_integer<uint32_t>(data[at + 1]));
  };
  uint32_t modes = 0;
  const uint32_t first = word(0);
  for (int mode = 0; mode < 16; ++mode)
    if (first & (0x8000u >> mode)) modes |= 1u << mode;
  if (data.size() >= 4) {
    const uint32_t second = word(2);
    if (second & 0x8000u) modes |= 1u << 16;
    if (second & 0x4000u) modes |= 1u << 17;
  }
  return modes;
}

// 'fici': seven entries of four bytes, one per filter case 1..7: input handling, output
// handling, two flag bytes. Handling 1 is straight data; 0 means the case cannot be filtered,
// the others ask for mattes or zaps this host does not make. A case whose entry is not there in
// full keeps what a list without the property gets.
FilterCaseBits readFilterCases(std::span<const std::byte> data) {
  constexpr size_t entryBytes = 4, cases = 7;
  FilterCaseBits found;
  for (size_t c = 0; c < cases && (c + 1) * entryBytes <= data.size(); ++c) {
    const auto bit = static_cast<uint8_t>(1u << c);
    const auto input = std::to_integer<uint8_t>(data[c * entryBytes]);
    const auto output = std::to_integer<uint8_t>(data[c * entryBytes + 1]);
    if (input == 1 && output == 1) {
      found.straight |= bit;
    } else {
      found.straight &= static_cast<uint8_t>(~bit);
    }
    if (input == 0) found.refused |= bit;
    if ((std::to_integer<uint8_t>(data[c * entryBytes + 2]) & 1u) != 0) found.noCopy |= bit;
  }
  return found;
}

// Four-character codes in reasons: printable characters as they are, others as '?'.
std::string codeText(uint32_t code) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return text + "'";
}

// Nothing when the property is fine, else the rule it breaks.
std::optional<std::string> handleProperty(uint32_t key, std::span<const std::byte> data, WorkingList& list) {
  switch (key) {
    case keyKind: {
      const auto kind = readCode(data);
      if (!kind) return "its 'kind' property is cut short";
      if (*kind != kindFilter) return "kind " + codeText(*kind) + " is not a filter ('8BFM')";
      return std::nullopt;
    }
    case keyVersion: {
      support::ByteReader reader(data);
      const auto minor = reader.readInt16();
      const auto major = reader.readInt16();
      if (!minor || !major) return "its 'vers' property is cut short";
      if (*minor < 0 || *major > highestMajorVersion)
        return "interface version " + std::to_string(*major) + "." + std::to_string(*minor) +
               " (this host takes up to " + std::to_string(highestMajorVersion) + ".x)";
      return std::nullopt;
    }
    case keyHost: {
      // A list written for one particular host is not for this one, unless that host is the one
      // whose signature every filter host answers to ('8BIM'; older filter makers wrote it).
      const auto host = readCode(data);
      if (host && *host == anyFilterHost) return std::nullopt;
      return "written for one particular host ('host' " + codeText(host.value_or(0)) + ")";
    }
    case keyName: {
      auto name = readCountedText(data);
      if (!name) return "its 'name' text runs past the property";
      list.name = std::move(*name);
      return std::nullopt;
    }
    case keyCategory: {
      // The category only decorates the entry: a malformed one is dropped, the list stays.
      if (auto category = readCountedText(data)) list.category = std::move(*category);
      return std::nullopt;
    }
    case keyModes:
      // Like the category, a malformed list of modes is dropped: the module gets the classic mode.
      list.modes = readModes(data);
      return std::nullopt;
    case keyFilterCases: list.cases = readFilterCases(data); return std::nullopt;
    case keyEntryPoint32:
    case keyEntryPoint64: {
      auto text = readTerminatedText(data);
      if (!text) return "its " + codeText(key) + " entry-point name has no zero byte";
      (key == keyEntryPoint64 ? list.entryPoint64 : list.entryPoint32) = std::move(*text);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

PropertyListResult refused(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

PropertyListResult readPropertyList(std::span<const std::byte> bytes) {
  support::ByteReader reader(bytes);
  if (!reader.skip(2)) return refused("the list is cut short");  // reserved word
  const auto listVersion = reader.readInt32();
  const auto count = reader.readInt32();
  if (!listVersion || !count) return refused("the list is cut short");
  if (*listVersion != supportedListVersion)
    return refused("list version " + std::to_string(*listVersion) + " (this host reads version 0)");

  WorkingList list;
  // A count beyond what the bytes can hold fails at the first header that is not there, after
  // at most size / 16 rounds.
  for (int32_t index = 0; index < *count; ++index) {
    const std::string which = "property " + std::to_string(index + 1) + " of " + std::to_string(*count);
    const auto vendor = reader.readUint32();
    const auto key = reader.readUint32();
    const auto number = reader.readUint32();
    const auto length = reader.readInt32();
    if (!vendor || !key || !number || !length) return refused(which + " runs past the end of the list");
    if (*length < 0) return refused(which + " has a negative length");
    const auto data = reader.readBytes(static_cast<size_t>(*length));
    if (!data) return refused(which + " runs past the end of the list");
    if (auto rule = handleProperty(*key, *data, list)) return refused(std::move(*rule));
    // The padding after the last property may be missing; a later header then fails to read.
    const size_t padding = (4 - static_cast<size_t>(*length) % 4) % 4;
    reader.skip(padding <= reader.remaining() ? padding : reader.remaining());
  }

  PropertyListInfo info;
  info.name = std::move(list.name);
  info.category = std::move(list.category);
  info.modes = list.modes;
  info.straightCases = list.cases.straight;
  info.refusedCases = list.cases.refused;
  info.noCopyCases = list.cases.noCopy;
  // The 64-bit entry point is this host's; the 32-bit one serves lists that name no other.
  const std::optional<std::string>& chosen = list.entryPoint64 ? list.entryPoint64 : list.entryPoint32;
  info.entryPoint = chosen && !chosen->empty() ? *chosen : defaultEntryPoint;
  info.entryPointX86 = list.entryPoint32 && !list.entryPoint32->empty() ? *list.entryPoint32 : defaultEntryPoint;
  return {std::move(info), {}};
}

std::optional<PropertyListInfo> parsePropertyList(std::span<const std::byte> bytes) {
  return readPropertyList(bytes).info;
}

}  // namespace catalog::pipl

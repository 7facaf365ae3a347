// Encoding and decoding of descriptors. Pure C++ over byte views: descriptors arrive from
// plug-ins and inside saved states, so the reader runs natively under the sanitizers and fuzzers.
#include "suites/portable/DescriptorFormat.h"

#include <cstring>

#include "support/portable/ByteReader.h"

namespace suites::descriptorformat {
namespace {

// Packs the first character into the top byte, so "long" becomes 0x6C6F6E67 whatever the machine's
// byte order. The array type admits only four-character literals, and the uint8_t casts keep a
// negative char from spreading sign bits over its neighbours.
constexpr uint32_t code(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

// Must hold before a raw byte is cast to Kind. The range mirrors the enumerators, so a new kind
// has to widen it or the decoder refuses it.
bool isKind(uint8_t raw) { return raw >= 1 && raw <= 14; }

bool isObject(Kind kind) { return kind == Kind::object || kind == Kind::scopedObject; }

// The byte-valued kinds' own length rules.
bool lengthFits(Kind kind, size_t length) {
  if (kind == Kind::string) return length <= maxStringCharacters;
  if (kind == Kind::reference) return length == referenceBytes;
  return length <= maxValueBytes;
}

// Declared ahead because readItem and decodeAt call each other, once per level of nesting.
std::optional<Descriptor> decodeAt(std::span<const std::byte> bytes, int depth);

// Stops at the first fault and may leave item half filled; decodeAt then drops the whole
// descriptor, so no partial item gets out.
bool readItem(support::ByteReader& reader, int depth, Item* item) {
  const auto key = reader.readUint32();
  const auto rawKind = reader.readUint8();
  if (!key || !rawKind || !isKind(*rawKind)) return false;
  item->key = *key;
  item->kind = static_cast<Kind>(*rawKind);
  switch (item->kind) {
    case Kind::integer: {
      const auto value = reader.readInt32();
      if (!value) return false;
      item->integer = *value;
      return true;
    }
    case Kind::count: {
      const auto value = reader.readUint32();
      if (!value) return false;
      item->count = *value;
      return true;
    }
    case Kind::boolean: {
      const auto value = reader.readUint8();
      // encode writes only 0 or 1, so any other byte cannot have come from it.
      if (!value || *value > 1) return false;
      item->integer = *value;
      return true;
    }
    case Kind::unitFloat: {
      const auto unit = reader.readUint32();
      if (!unit) return false;
      item->unit = *unit;
      // After the unit code the layout is that of a plain floating value, so the double is read
      // below.
      [[fallthrough]];
    }
    case Kind::floating: {
      const auto raw = reader.readBytes(sizeof(double));
      if (!raw) return false;
      // Copied rather than read through a cast pointer, since a value follows a five-byte item
      // header and may lie at any alignment.
      std::memcpy(&item->number, raw->data(), sizeof(double));
      return true;
    }
    case Kind::enumerated: {
      const auto type = reader.readUint32();
      const auto value = reader.readUint32();
      if (!type || !value) return false;
      item->type = *type;
      item->value = *value;
      return true;
    }
    case Kind::classType:
    case Kind::scopedClass: {
      const auto type = reader.readUint32();
      if (!type) return false;
      item->type = *type;
      return true;
    }
    case Kind::object:
    case Kind::scopedObject: {
      const auto type = reader.readUint32();
      if (!type) return false;
      item->type = *type;
      [[fallthrough]];
    }
    // Text, alias, string and reference start here, and both object kinds arrive after their class
    // code. The length is checked against the kind's limit before any bytes are taken or copied.
    default: {
      const auto length = reader.readUint32();
      if (!length || !lengthFits(item->kind, *length)) return false;
      const auto raw = reader.readBytes(*length);
      if (!raw) return false;
      // The nested result is only a check and is thrown away: the item keeps the encoded bytes, so
      // whoever needs the inner items decodes them again.
      if (isObject(item->kind) && !decodeAt(*raw, depth + 1)) return false;
      item->bytes.assign(raw->begin(), raw->end());
      return true;
    }
  }
}

std::optional<Descriptor> decodeAt(std::span<const std::byte> bytes, int depth) {
  // The outermost descriptor has depth 0, so with maxDepth 8 eight nested levels pass and a ninth
  // is refused. This also bounds the recursion.
  if (depth > maxDepth || bytes.size() > maxEncodedBytes) return std::nullopt;
  support::ByteReader reader(bytes);
  const auto count = reader.readUint32();
  // Every item takes at least five bytes, so a count the bytes cannot hold is refused at once.
  if (!count || *count > maxItems || *count > reader.remaining() / 5) return std::nullopt;
  Descriptor descriptor;
  // The count has been checked against the bytes present, so a forged one cannot force a large
  // allocation: with 14 bytes left, a count of 3 is already refused, as 14 / 5 is 2.
  descriptor.items.reserve(*count);
  for (uint32_t i = 0; i < *count; ++i) {
    Item item;
    if (!readItem(reader, depth, &item)) return std::nullopt;
    descriptor.items.push_back(std::move(item));
  }
  // Leftover bytes are a fault, at nested levels too, where the object's length must match its
  // descriptor exactly.
  if (reader.remaining() != 0) return std::nullopt;
  return descriptor;
}

void put32(std::vector<std::byte>& out, uint32_t value) {
  std::byte raw[4];
  std::memcpy(raw, &value, 4);  // little-endian on every machine this library runs on
  out.insert(out.end(), raw, raw + 4);
}

void putDouble(std::vector<std::byte>& out, double value) {
  std::byte raw[sizeof(double)];
  std::memcpy(raw, &value, sizeof raw);
  out.insert(out.end(), raw, raw + sizeof raw);
}

}  // namespace

// Not reversible: integer and count share "long", text and string share "TEXT". A value outside
// the enumerators gives 0.
uint32_t typeCode(Kind kind) {
  switch (kind) {
    case Kind::integer: return code("long");
    case Kind::floating: return code("doub");
    case Kind::unitFloat: return code("UntF");
    case Kind::boolean: return code("bool");
    case Kind::text:
    case Kind::string: return code("TEXT");
    case Kind::alias: return code("alis");
    case Kind::enumerated: return code("enum");
    case Kind::classType: return code("type");
    case Kind::object: return code("Objc");
    case Kind::count: return code("long");
    case Kind::reference: return code("obj ");
    case Kind::scopedClass: return code("GlbC");
    case Kind::scopedObject: return code("GlbO");
  }
  return 0;
}

std::optional<std::vector<std::byte>> encode(const Descriptor& descriptor) {
  if (descriptor.items.size() > maxItems) return std::nullopt;
  std::vector<std::byte> out;
  put32(out, static_cast<uint32_t>(descriptor.items.size()));
  for (const Item& item : descriptor.items) {
    put32(out, item.key);
    out.push_back(static_cast<std::byte>(item.kind));
    switch (item.kind) {
      case Kind::integer: put32(out, static_cast<uint32_t>(item.integer)); break;
      case Kind::count: put32(out, item.count); break;
      // Any nonzero integer is written as 1, because the decoder refuses other values.
      case Kind::boolean: out.push_back(std::byte{item.integer != 0 ? uint8_t{1} : uint8_t{0}}); break;
      case Kind::unitFloat:
        put32(out, item.unit);
        putDouble(out, item.number);
        break;
      case Kind::floating: putDouble(out, item.number); break;
      case Kind::enumerated:
        put32(out, item.type);
        put32(out, item.value);
        break;
      case Kind::classType:
      case Kind::scopedClass: put32(out, item.type); break;
      case Kind::object:
      case Kind::scopedObject:
        // Checked from depth 1, the level these bytes will have inside the result, so that
        // decoding the whole from depth 0 meets the same limit. Empty bytes fail, as even an empty
        // descriptor carries its count.
        if (!decodeAt(item.bytes, 1)) return std::nullopt;
        put32(out, item.type);
        [[fallthrough]];
      default:
        if (!lengthFits(item.kind, item.bytes.size())) return std::nullopt;
        put32(out, static_cast<uint32_t>(item.bytes.size()));
        out.insert(out.end(), item.bytes.begin(), item.bytes.end());
        break;
    }
    // Tested after each item, so the buffer outgrows the limit by one item at most before encoding
    // gives up.
    if (out.size() > maxEncodedBytes) return std::nullopt;
  }
  return out;
}

std::optional<Descriptor> decode(std::span<const std::byte> bytes) { return decodeAt(bytes, 0); }

// Costs as much as decode, since the items are built and then dropped.
bool isWellFormed(std::span<const std::byte> bytes) { return decodeAt(bytes, 0).has_value(); }

std::string fourCharacters(uint32_t value) {
  std::string text;
  // Takes the top byte first, the reverse of code(): 0x78707252 gives "xprR".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(value >> shift);
    // The backslash and the double quote are escaped as well, so a backslash in the result always
    // begins an escape: 0x5C comes out as \x5C.
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      text += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  }
  return text;
}

}  // namespace suites::descriptorformat

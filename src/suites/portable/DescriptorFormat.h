// The host's own format of scripting descriptors: the keyed values a plug-in writes through the
// write procedures and reads back through the read procedures, and that saved states carry.
#ifndef FILTERHOST_SUITES_DESCRIPTORFORMAT_H
#define FILTERHOST_SUITES_DESCRIPTORFORMAT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace suites::descriptorformat {

// What a value is. The numbers are this format's own; the plug-in sees typeCode(kind).
enum class Kind : uint8_t {
  integer = 1,     // int32
  floating = 2,    // double
  unitFloat = 3,   // unit code, double
  boolean = 4,     // 0 or 1
  text = 5,        // characters without a terminator
  alias = 6,       // opaque bytes of a handle
  enumerated = 7,  // enumeration type and value codes
  classType = 8,   // class code
  object = 9,      // class code and a nested descriptor
  count = 10,      // uint32
  string = 11,     // a Pascal string's characters, at most 255
  reference = 12,  // the raw bytes of a simple reference
  scopedClass = 13,
  scopedObject = 14,
};

// Encoded layout, all numbers little-endian:
//   descriptor  uint32 itemCount, then itemCount items
//   item        uint32 key, uint8 kind, then by kind:
//     integer i32 | count u32 | boolean u8 | floating f64 | unitFloat u32 unit, f64
//     enumerated u32 type, u32 value | classType, scopedClass u32 type
//     text, alias, string, reference  u32 length, bytes
//     object, scopedObject  u32 type, u32 length, a nested descriptor of exactly length bytes
inline constexpr uint32_t maxItems = 4096;
inline constexpr uint32_t maxValueBytes = 16 * 1024 * 1024;
inline constexpr uint32_t maxStringCharacters = 255;
inline constexpr size_t referenceBytes = 276;  // the interface's simple reference structure
inline constexpr int maxDepth = 8;             // nested objects below the outermost descriptor
inline constexpr size_t maxEncodedBytes = 64 * 1024 * 1024;

struct Item {
  uint32_t key = 0;
  Kind kind = Kind::integer;
  int32_t integer = 0;  // integer, boolean (0/1)
  uint32_t count = 0;
  double number = 0;             // floating, unitFloat
  uint32_t unit = 0;             // unitFloat
  uint32_t type = 0;             // enumerated (its type), classType, object: the class code
  uint32_t value = 0;            // enumerated
  std::vector<std::byte> bytes;  // text, alias, string, reference; object: the nested encoding
};

struct Descriptor {
  std::vector<Item> items;
};

// The four-character type code the read procedures report for a kind.
uint32_t typeCode(Kind kind);

// Encodes; nothing when the descriptor breaks a limit above (an object's bytes must themselves
// decode, a string may hold at most 255 characters, a reference exactly referenceBytes).
std::optional<std::vector<std::byte>> encode(const Descriptor& descriptor);

// Decodes an encoding of exactly bytes.size() bytes, checking every length, kind, boolean and
// nested object to the depth limit. Nothing on any fault.
std::optional<Descriptor> decode(std::span<const std::byte> bytes);

// True when bytes are a whole, well-formed encoding.
bool isWellFormed(std::span<const std::byte> bytes);

// Four-character codes as text ("xprR"); bytes outside printable ASCII as \xNN.
std::string fourCharacters(uint32_t code);

}  // namespace suites::descriptorformat

#endif

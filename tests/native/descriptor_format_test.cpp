// The host's descriptor format under the sanitizers: every value kind round-trips, nested
// objects to the depth limit, and encodings that break a rule are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "suites/portable/DescriptorFormat.h"

using namespace suites::descriptorformat;

namespace {

// Builds descriptors item by item, encodes them, and checks what decoding gives back or that the
// bytes are refused. One sample descriptor serves both the round trip and the damage tests, which
// change single bytes of its encoding at computed offsets, so the order of its first items
// matters. Nested objects are held as already encoded bytes, and so are built from the innermost
// outwards. Values go through the encoder as well, since it must refuse what the reader would not
// accept.
std::vector<std::byte> bytesOf(const char* text) {
  const auto* raw = reinterpret_cast<const std::byte*>(text);
  return {raw, raw + std::strlen(text)};
}

// Fields that a kind doesn't use keep their defaults. sameItems compares those too, so decoding
// must leave them at the same defaults.
Item item(uint32_t key, Kind kind) {
  Item made;
  made.key = key;
  made.kind = kind;
  return made;
}

// One value of every kind, with an object holding a text and an integer.
Descriptor everyKind() {
  Descriptor inner;
  Item innerText = item(1, Kind::text);
  innerText.bytes = bytesOf("inner");
  Item innerInteger = item(2, Kind::integer);
  innerInteger.integer = -7;
  // The integer comes second; the round-trip test looks for -7 at index 1 after decoding the
  // object's bytes.
  inner.items = {innerText, innerInteger};

  Descriptor all;
  Item integer = item(10, Kind::integer);
  integer.integer = -123456;
  Item floating = item(11, Kind::floating);
  floating.number = 2.5e-3;
  Item unitFloat = item(12, Kind::unitFloat);
  unitFloat.unit = 0x23506e74;
  unitFloat.number = 72.25;
  Item boolean = item(13, Kind::boolean);
  boolean.integer = 1;
  Item text = item(14, Kind::text);
  text.bytes = bytesOf("255-r");
  Item alias = item(15, Kind::alias);
  // A zero byte in front and 0xFF after it show that the data is carried by length and not ended
  // at a zero.
  alias.bytes = {std::byte{0}, std::byte{0xFF}, std::byte{7}};
  Item enumerated = item(16, Kind::enumerated);
  enumerated.type = 0x74797065;
  enumerated.value = 0x76616c75;
  Item classType = item(17, Kind::classType);
  classType.type = 0x636c7373;
  Item object = item(18, Kind::object);
  object.type = 0x6f626a63;
  // An object holds the encoding of its descriptor. The result of encode is dereferenced
  // unchecked, which holds as long as inner contains just values the encoder accepts.
  object.bytes = *encode(inner);
  Item count = item(19, Kind::count);
  // The largest 32-bit count, which would come back changed if it passed through a signed or
  // narrower type.
  count.count = 0xFFFFFFFFu;
  Item string = item(20, Kind::string);
  // 255 characters is the longest string accepted; the refusal table tries 256.
  string.bytes = std::vector<std::byte>(255, std::byte{'s'});
  Item reference = item(21, Kind::reference);
  reference.bytes = std::vector<std::byte>(referenceBytes, std::byte{3});
  Item scopedClass = item(22, Kind::scopedClass);
  scopedClass.type = 5;
  Item scopedObject = item(23, Kind::scopedObject);
  scopedObject.type = 6;
  scopedObject.bytes = *encode(Descriptor{});
  // Order is part of the tests: the object must stay at index 8, and integer, floating and
  // unitFloat must precede boolean, or the damage test changes the wrong byte.
  all.items = {integer,   floating, unitFloat, boolean, text,      alias,       enumerated,
               classType, object,   count,     string,  reference, scopedClass, scopedObject};
  return all;
}

// Items must match in order as well as in content. Floating values are compared exactly, so a
// round trip may not lose a digit.
bool sameItems(const Descriptor& a, const Descriptor& b) {
  if (a.items.size() != b.items.size()) return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    const Item& x = a.items[i];
    const Item& y = b.items[i];
    if (x.key != y.key || x.kind != y.kind || x.integer != y.integer || x.count != y.count || x.number != y.number ||
        x.unit != y.unit || x.type != y.type || x.value != y.value || x.bytes != y.bytes) {
      return false;
    }
  }
  return true;
}

// An empty descriptor wrapped in levels objects.
std::vector<std::byte> nested(int levels) {
  // Zero levels is the empty descriptor itself; each pass makes the previous bytes the content of
  // one object.
  std::vector<std::byte> bytes = *encode(Descriptor{});
  for (int i = 0; i < levels; ++i) {
    Item wrapper = item(0x6e657374, Kind::object);
    wrapper.bytes = bytes;
    Descriptor outer;
    outer.items = {wrapper};
    const auto encoded = encode(outer);
    // An empty vector stands for refusal. It can't be confused with an encoding, since no bytes at
    // all is not a well-formed descriptor.
    if (!encoded) return {};
    bytes = *encoded;
  }
  return bytes;
}

}  // namespace

TEST(DescriptorFormat, EveryKindRoundTripsAndEncodesAgainToTheSameBytes) {
  const auto encoded = encode(everyKind());
  ASSERT_TRUE(encoded);
  const auto decoded = decode(*encoded);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(sameItems(*decoded, everyKind()));
  // Encoding the decoded items again must give identical bytes, which catches a field that is read
  // but written differently.
  EXPECT_EQ(encode(*decoded), encoded);
  const auto inner = decode(decoded->items[8].bytes);
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->items.size(), 2u);
  EXPECT_EQ(inner->items[1].integer, -7);
}

// Text and string share one code, so the code alone doesn't tell these two kinds apart. Characters
// are taken from the high byte down; unprintable bytes and the double quote appear as a backslash,
// x and two hex digits.
TEST(DescriptorFormat, TypeCodesAreTheInterfacesFourCharacterCodes) {
  EXPECT_EQ(fourCharacters(typeCode(Kind::integer)), "long");
  EXPECT_EQ(fourCharacters(typeCode(Kind::text)), "TEXT");
  EXPECT_EQ(fourCharacters(typeCode(Kind::string)), "TEXT");
  EXPECT_EQ(fourCharacters(typeCode(Kind::object)), "Objc");
  EXPECT_EQ(fourCharacters(typeCode(Kind::reference)), "obj ");
  EXPECT_EQ(fourCharacters(0x41000A22), "A\\x00\\x0A\\x22");
}

TEST(DescriptorFormat, ObjectsNestUpToTheDepthLimitAndNoFurther) {
  EXPECT_TRUE(isWellFormed(nested(maxDepth)));
  EXPECT_TRUE(nested(maxDepth + 1).empty()) << "the encoder made a descriptor its reader refuses";
  // The same one level deeper, built by hand around the deepest accepted one.
  const std::vector<std::byte> deepest = nested(maxDepth);
  // Written by hand because the encoder refuses this depth: item count 1, key 1, the kind byte 9
  // for an object, and type 0, with the low byte first in each number.
  std::vector<std::byte> tooDeep = {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{1},
                                    std::byte{0}, std::byte{0}, std::byte{0}, std::byte{9}, std::byte{0},
                                    std::byte{0}, std::byte{0}, std::byte{0}};
  const auto length = static_cast<uint32_t>(deepest.size());
  // Appends the length in four bytes, lowest first; a length of 300 would become 44, 1, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) tooDeep.push_back(std::byte(length >> shift));
  tooDeep.insert(tooDeep.end(), deepest.begin(), deepest.end());
  EXPECT_FALSE(isWellFormed(tooDeep));
}

TEST(DescriptorFormat, EncodingsThatBreakARuleAreRefused) {
  const std::vector<std::byte> good = *encode(everyKind());
  // Works on a copy, so each damaged encoding differs from the good one in a single byte. Offset 8
  // is the first kind, after 4 bytes of count and 4 of key; the boolean's value is at 4 + 9 + 13 +
  // 17 + 5 = 48.
  auto changed = [&](size_t offset, uint8_t value) {
    std::vector<std::byte> copy = good;
    copy[offset] = std::byte{value};
    return copy;
  };
  auto cut = [&](size_t count) { return std::vector<std::byte>(good.begin(), good.end() - count); };
  std::vector<std::byte> trailing = good;
  trailing.push_back(std::byte{0});
  struct Case {
    const char* what;
    std::vector<std::byte> bytes;
  } cases[] = {
      {"no bytes", {}},
      {"item count larger than the bytes can hold", changed(0, 200)},
      {"unknown kind of the first item", changed(8, 0)},
      // count 4, integer 9, floating 13, unit float 17 bytes; then the boolean's key and kind
      {"boolean 2", changed(4 + 9 + 13 + 17 + 5, 2)},
      {"the last byte cut off", cut(1)},
      {"a trailing byte", trailing},
  };
  for (const Case& row : cases) EXPECT_FALSE(isWellFormed(row.bytes)) << row.what;
  // Shows that the undamaged bytes pass, so the refusals above come from the changes.
  EXPECT_TRUE(isWellFormed(good));

  // Values the encoder will not write, because its reader would refuse them.
  struct Refused {
    const char* what;
    Item value;
  } refused[] = {
      {"string of 256 characters",
       [] {
         Item i = item(1, Kind::string);
         i.bytes.resize(256);
         return i;
       }()},
      {"reference of the wrong size",
       [] {
         Item i = item(1, Kind::reference);
         i.bytes.resize(20);
         return i;
       }()},
      {"object whose bytes are no descriptor",
       [] {
         Item i = item(1, Kind::object);
         i.bytes.resize(3);
         return i;
       }()},
  };
  // Each value is the sole item of its descriptor, so a refusal can come from nothing else.
  for (const Refused& row : refused) {
    Descriptor d;
    d.items = {row.value};
    EXPECT_FALSE(encode(d)) << row.what;
  }
}

// The tool's copy of TIFF directories (apps/apply-filter/TiffDirectory.cpp): values turned
// little-endian by their types, the storage tags left to the writer, sub-directories copied
// with new offsets, and hostile pointers cost their entry only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "portable/TiffDirectory.h"

namespace {

// A TIFF structure written in either byte order, entry by entry, values placed after the
// directory they belong to.
class TiffWriter {
 public:
  explicit TiffWriter(bool bigEndian) : big_(bigEndian) {
    bytes_ = big_ ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
    put(8, 4);
  }
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint32_t> values;  // each of the type's unit size (RATIONAL: two values each)
  };
  // Writes a directory at the end, its values of more than four bytes after it; returns its offset.
  uint32_t directory(const std::vector<Entry>& entries) {
    const auto at = static_cast<uint32_t>(bytes_.size());
    put(static_cast<uint32_t>(entries.size()), 2);
    std::vector<size_t> patches;
    for (const Entry& entry : entries) {
      put(entry.tag, 2);
      put(entry.type, 2);
      put(entry.count, 4);
      patches.push_back(bytes_.size());
      put(0, 4);
    }
    put(0, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      const size_t unit = unitOf(entry.type);
      if (unit * entry.values.size() <= 4) {
        size_t at2 = patches[i];
        for (uint32_t value : entry.values) {
          write(at2, value, unit);
          at2 += unit;
        }
        continue;
      }
      write(patches[i], static_cast<uint32_t>(bytes_.size()), 4);
      for (uint32_t value : entry.values) put(value, unit);
    }
    return at;
  }
  void setFirst(uint32_t offset) { write(4, offset, 4); }
  void patchValue(uint32_t directoryAt, size_t index, uint32_t value) {
    write(directoryAt + 2 + 12 * index + 8, value, 4);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  static size_t unitOf(uint16_t type) {
    return type == 3 || type == 8 ? 2 : type == 1 || type == 2 || type == 7 ? 1 : 4;
  }
  void put(uint32_t value, size_t size) {
    bytes_.resize(bytes_.size() + size);
    write(bytes_.size() - size, value, size);
  }
  void write(size_t at, uint32_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes_[at + (big_ ? size - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
  }
  bool big_;
  std::vector<uint8_t> bytes_;
};

uint32_t little(const std::vector<uint8_t>& value, size_t at, size_t size) {
  uint32_t number = 0;
  for (size_t i = 0; i < size; ++i) number |= uint32_t{value[at + i]} << (8 * i);
  return number;
}

const tiff::Entry* find(const std::vector<tiff::Entry>& entries, uint16_t tag) {
  for (const tiff::Entry& entry : entries)
    if (entry.tag == tag) return &entry;
  return nullptr;
}

std::vector<uint32_t> chars(const std::string& text) { return std::vector<uint32_t>(text.begin(), text.end()); }

class EitherOrder : public testing::TestWithParam<bool> {};

TEST_P(EitherOrder, ValuesComeLittleEndianByTheirTypesAndStorageTagsStayBehind) {
  TiffWriter writer(GetParam());
  const uint32_t exif = writer.directory({{33434, 5, 1, {1, 250}},              // exposure: a RATIONAL
                                          {37510, 7, 5, chars("hello")},        // a comment: bytes
                                          {34855, 3, 3, {100, 200, 0xBEEF}}});  // SHORTs out of line
  const uint32_t first = writer.directory({{256, 4, 1, {640}},                  // width: storage
                                           {273, 4, 2, {8, 16}},                // strips: storage
                                           {271, 2, 4, chars("Cam")},           // make (with its zero)
                                           {274, 3, 1, {6}},                    // orientation: kept
                                           {700, 1, 4, {1, 2, 3, 4}},           // XMP: left behind
                                           {34675, 7, 4, {1, 2, 3, 4}},         // profile: the writer's
                                           {34665, 4, 1, {exif}}});
  writer.setFirst(first);

  const tiff::Reader reader(writer.bytes());
  ASSERT_TRUE(reader.valid());
  std::vector<uint8_t> out(8, 0);
  const std::vector<tiff::Entry> kept = tiff::describingEntries(reader, out);
  std::vector<uint16_t> tags;
  for (const tiff::Entry& entry : kept) tags.push_back(entry.tag);
  EXPECT_EQ((std::vector<uint16_t>{271, 274, 34665}), tags);
  EXPECT_EQ(6u, tiff::firstNumber(*find(kept, 274)));

  // The EXIF directory, copied onto out, little-endian whatever the source was.
  const tiff::Entry* pointer = find(kept, 34665);
  ASSERT_NE(nullptr, pointer);
  std::vector<uint8_t> block = {'I', 'I', 42, 0, 8, 0, 0, 0};
  block.insert(block.end(), out.begin() + 8, out.end());
  const std::vector<tiff::Entry> copied = tiff::Reader(block).directory(tiff::firstNumber(*pointer));
  ASSERT_EQ(3u, copied.size());
  const tiff::Entry* exposure = find(copied, 33434);
  ASSERT_NE(nullptr, exposure);
  EXPECT_EQ(1u, little(exposure->value, 0, 4));
  EXPECT_EQ(250u, little(exposure->value, 4, 4));
  EXPECT_EQ(std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}), find(copied, 37510)->value);
  const tiff::Entry* shorts = find(copied, 34855);
  ASSERT_NE(nullptr, shorts);
  EXPECT_EQ(100u, little(shorts->value, 0, 2));
  EXPECT_EQ(0xBEEFu, little(shorts->value, 4, 2));

  // As a block of its own: found again the same, and its own copy is itself.
  const std::vector<uint8_t> exifBlock = tiff::exifBlockOf(reader);
  ASSERT_FALSE(exifBlock.empty());
  EXPECT_EQ('I', exifBlock[0]);
  EXPECT_EQ(exifBlock, tiff::exifBlockOf(tiff::Reader(exifBlock)));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EitherOrder, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Big" : "Little"; });

// Hostile sources: each costs the entry it spoils, never a read outside or an endless copy.
struct Hostile {
  const char* name;
  uint32_t exifOffset;  // where the EXIF pointer points; 0: to the first directory itself
  bool expectExif;
};

class HostilePointers : public testing::TestWithParam<Hostile> {};

TEST_P(HostilePointers, CostTheirEntryOnly) {
  TiffWriter writer(false);
  const uint32_t first = writer.directory({{271, 2, 4, chars("Cam")}, {34665, 4, 1, {0}}, {34853, 4, 1, {0}}});
  writer.setFirst(first);
  const uint32_t target = GetParam().exifOffset == 0 ? first : GetParam().exifOffset;
  writer.patchValue(first, 1, target);
  writer.patchValue(first, 2, target);
  const tiff::Reader reader(writer.bytes());
  std::vector<uint8_t> out(8, 0);
  const std::vector<tiff::Entry> kept = tiff::describingEntries(reader, out);
  ASSERT_NE(nullptr, find(kept, 271));
  EXPECT_EQ(GetParam().expectExif, find(kept, 34665) != nullptr);
  EXPECT_LT(out.size(), 4096u) << "a loop was copied over and over";
  EXPECT_EQ(GetParam().expectExif, !tiff::exifBlockOf(reader).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePointers,
                         testing::Values(Hostile{"ToItself", 0, true}, Hostile{"PastTheEnd", 0xFFFFFFF0u, false},
                                         Hostile{"IntoTheHeader", 2, false}),
                         [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST(TiffDirectories, AValuePastTheEndDropsItsEntryAndAnEntryCountPastTheEndTheDirectory) {
  TiffWriter writer(false);
  const uint32_t first = writer.directory({{271, 2, 4, chars("Cam")}, {272, 2, 400, chars("x")}});
  writer.setFirst(first);
  writer.patchValue(first, 1, 0xFFFFFF00u);  // the model's 400 bytes, said to be far past the end
  const std::vector<tiff::Entry> entries = tiff::Reader(writer.bytes()).directory(first);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(271, entries[0].tag);

  std::vector<uint8_t> endless = writer.bytes();
  endless[first] = 0xFF;  // 65535 entries in a file of a few dozen bytes
  endless[first + 1] = 0xFF;
  EXPECT_TRUE(tiff::Reader(endless).directory(first).empty());
}

}  // namespace

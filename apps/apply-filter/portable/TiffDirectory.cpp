// Directories are parsed into entries with their values, which are then written out again:
// sub-directories are copied depth first, so each entry that points to one gets its new offset.
#include "TiffDirectory.h"

#include <algorithm>
#include <iterator>

namespace tiff {

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

namespace {

// The bytes swapped as a unit when the order changes, by type: RATIONALs are two LONGs.
size_t unitSize(uint16_t type) {
  static constexpr size_t units[] = {1, 1, 1, 2, 4, 4, 1, 1, 2, 4, 4, 4, 8, 4};
  return type < std::size(units) ? units[type] : 1;
}

// Tags of how the pixels are stored, which the writer of an image sets for itself; and blocks
// that could say otherwise than the upright output (XMP and image resources repeat the
// orientation, a layered document its pixels).
bool describesStorage(uint16_t tag) {
  // ... and the profile (34675), which the writer puts itself.
  static constexpr uint16_t storage[] = {284, 292, 293, 317, 320, 322, 323, 324,   325,   330,
                                         332, 338, 339, 340, 341, 347, 700, 34377, 34675, 37724};
  if (tag >= 254 && tag <= 259) return true;                   // subfile type, sides, bits, compression
  if (tag >= 262 && tag <= 266) return true;                   // photometric, thresholding, cells, fill order
  if (tag >= 273 && tag <= 281) return tag != orientationTag;  // strips, samples, minimum, maximum
  if ((tag >= 512 && tag <= 521) || (tag >= 529 && tag <= 532)) return true;  // JPEG and YCbCr storage
  return std::find(std::begin(storage), std::end(storage), tag) != std::end(storage);
}

bool pointsToDirectory(uint16_t tag) {
  return tag == exifDirectoryTag || tag == gpsDirectoryTag || tag == interoperabilityDirectoryTag;
}

// A directory tree is at most this deep (first, EXIF, interoperability) and copies at most this
// many bytes of values, whatever loops or repeats a hostile source makes.
constexpr int deepest = 3;
constexpr size_t largestCopy = 8u << 20;

// Sorted by tag, one entry a tag (the first): also what bounds the copies of a directory tree.
void sortUnique(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  entries.erase(
      std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag == b.tag; }),
      entries.end());
}

struct Copier {
  const Reader& source;
  std::vector<uint8_t>& out;
  size_t budget = largestCopy;

  // The entries with their sub-directories copied onto out, or those dropped.
  std::vector<Entry> withSubdirectories(std::vector<Entry> entries, int depth) {
    sortUnique(entries);
    std::vector<Entry> kept;
    for (Entry& entry : entries) {
      if (pointsToDirectory(entry.tag)) {
        if (depth >= deepest || (entry.type != 4 && entry.type != 13) || entry.count != 1) continue;
        std::vector<Entry> inner = source.directory(firstNumber(entry));
        if (inner.size() * 12 > budget) continue;
        budget -= inner.size() * 12;
        // A directory left empty is no directory.
        inner = withSubdirectories(std::move(inner), depth + 1);
        if (inner.empty()) continue;
        const uint32_t at = appendDirectory(out, std::move(inner));
        entry.value.clear();
        put32(entry.value, at);
        entry.type = 4;
      }
      if (entry.value.size() > budget) continue;
      budget -= entry.value.size();
      kept.push_back(std::move(entry));
    }
    return kept;
  }
};

}  // namespace

size_t typeSize(uint16_t type) {
  static constexpr size_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(sizes) ? sizes[type] : 0;
}

uint32_t firstNumber(const Entry& entry) {
  if (entry.type == 3 && entry.value.size() >= 2) return uint32_t{entry.value[0]} | uint32_t{entry.value[1]} << 8;
  if ((entry.type == 4 || entry.type == 13) && entry.value.size() >= 4) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint32_t{entry.value[i]} << (8 * i);
    return value;
  }
  return 0;
}

Reader::Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {
  if (!has(0, 8)) return;
  if (bytes[0] == 'M' && bytes[1] == 'M')
    bigEndian_ = true;
  else if (bytes[0] != 'I' || bytes[1] != 'I')
    return;
  valid_ = read(2, 2) == 42;
}

uint32_t Reader::read(size_t at, size_t size) const {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= uint32_t{bytes_[at + (bigEndian_ ? size - 1 - i : i)]} << (8 * i);
  return value;
}

uint32_t Reader::firstDirectory() const { return valid_ ? read(4, 4) : 0; }

std::vector<Entry> Reader::directory(uint32_t offset) const {
  std::vector<Entry> entries;
  size_t copied = 0;
  if (!valid_ || offset < 8 || !has(offset, 2)) return entries;
  const size_t count = read(offset, 2);
  if (!has(offset + 2, count * 12)) return entries;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = offset + 2 + 12 * i;
    Entry entry{static_cast<uint16_t>(read(at, 2)),
                static_cast<uint16_t>(read(at + 2, 2)),
                static_cast<uint32_t>(read(at + 4, 4)),
                {}};
    const size_t size = typeSize(entry.type);
    if (size == 0 || entry.count == 0 || entry.count > bytes_.size() / size) continue;
    const size_t length = size * entry.count;
    const size_t from = length <= 4 ? at + 8 : read(at + 8, 4);
    if (!has(from, length) || length > largestCopy - copied) continue;
    copied += length;
    entry.value.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(from + length));
    const size_t unit = unitSize(entry.type);
    if (bigEndian_ && unit > 1)
      for (size_t v = 0; v < length; v += unit) std::reverse(entry.value.begin() + v, entry.value.begin() + v + unit);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<Entry> describingEntries(const Reader& source, std::vector<uint8_t>& out) {
  std::vector<Entry> entries = source.directory(source.firstDirectory());
  std::erase_if(entries, [](const Entry& entry) { return describesStorage(entry.tag); });
  return Copier{source, out}.withSubdirectories(std::move(entries), 1);
}

uint32_t appendDirectory(std::vector<uint8_t>& out, std::vector<Entry> entries) {
  sortUnique(entries);
  std::vector<uint32_t> placed(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value.size() <= 4) continue;
    if (out.size() % 2) out.push_back(0);
    placed[i] = static_cast<uint32_t>(out.size());
    out.insert(out.end(), entries[i].value.begin(), entries[i].value.end());
  }
  if (out.size() % 2) out.push_back(0);
  const auto at = static_cast<uint32_t>(out.size());
  put16(out, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    put16(out, entry.tag);
    put16(out, entry.type);
    put32(out, entry.count);
    if (entry.value.size() > 4) {
      put32(out, placed[i]);
    } else {
      out.insert(out.end(), entry.value.begin(), entry.value.end());
      out.insert(out.end(), 4 - entry.value.size(), 0);
    }
  }
  put32(out, 0);
  return at;
}

std::vector<uint8_t> exifBlockOf(const Reader& source) {
  std::vector<uint8_t> block = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const std::vector<Entry> entries = describingEntries(source, block);
  if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.tag == exifDirectoryTag; })) return {};
  const uint32_t at = appendDirectory(block, entries);
  for (size_t i = 0; i < 4; ++i) block[4 + i] = static_cast<uint8_t>(at >> (8 * i));
  return block;
}

}  // namespace tiff

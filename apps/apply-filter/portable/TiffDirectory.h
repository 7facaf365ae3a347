// TIFF directories read from untrusted bytes and written anew: how the EXIF block travels
// between a TIFF structure (a JPEG's APP1 block, a PNG's eXIf chunk, a TIFF file itself) and a
// TIFF output. Values are copied, never pointed at, so a copy never depends on where its source
// kept them. Plain C++ over byte views: built natively too, for the sanitizers.
#ifndef APPLY_FILTER_TIFFDIRECTORY_H
#define APPLY_FILTER_TIFFDIRECTORY_H

#include <cstdint>
#include <span>
#include <vector>

namespace tiff {

constexpr uint16_t orientationTag = 274;
constexpr uint16_t iccProfileTag = 34675;
constexpr uint16_t exifDirectoryTag = 34665;
constexpr uint16_t gpsDirectoryTag = 34853;
constexpr uint16_t interoperabilityDirectoryTag = 40965;

// One directory entry with its value copied out, little-endian whatever its source's order.
struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // count values of the type
};

// A TIFF structure's header and directories; every read stays inside bytes.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes);
  bool valid() const { return valid_; }
  uint32_t firstDirectory() const;
  // The directory's entries, values copied; entries of unknown types or whose values lie outside
  // the bytes are left out. Empty when the directory does not fit.
  std::vector<Entry> directory(uint32_t offset) const;

 private:
  bool has(size_t at, size_t length) const { return at <= bytes_.size() && length <= bytes_.size() - at; }
  uint32_t read(size_t at, size_t size) const;

  std::span<const uint8_t> bytes_;
  bool bigEndian_ = false;
  bool valid_ = false;
};

// The bytes of one value of the type; 0 for types TIFF does not define.
size_t typeSize(uint16_t type);
// A SHORT or LONG entry's first value; 0 when it has none.
uint32_t firstNumber(const Entry& entry);
// Little-endian values appended to a file being written.
void put16(std::vector<uint8_t>& out, uint32_t value);
void put32(std::vector<uint8_t>& out, uint32_t value);

// The entries of the first directory that say something of the picture rather than how its
// pixels are stored (those the writer of a new image gives itself), with the EXIF, GPS and
// interoperability directories they point to copied from source onto the end of out; an entry
// whose directory does not read is dropped. Also for an EXIF block's own first directory.
std::vector<Entry> describingEntries(const Reader& source, std::vector<uint8_t>& out);

// Writes the directory onto the end of out, sorted by tag, its values of more than four bytes
// first, every offset even; returns the directory's offset.
uint32_t appendDirectory(std::vector<uint8_t>& out, std::vector<Entry> entries);

// An EXIF block (a little-endian TIFF structure) of the source's describing entries and the
// directories they point to; empty when the source has no EXIF directory.
std::vector<uint8_t> exifBlockOf(const Reader& source);

}  // namespace tiff

#endif

// A bounded little-endian reader over untrusted bytes: a read that would pass the end fails,
// returns nothing and leaves the position where it was.
#ifndef FILTERHOST_SUPPORT_BYTEREADER_H
#define FILTERHOST_SUPPORT_BYTEREADER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace support {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  size_t position() const { return position_; }
  size_t size() const { return bytes_.size(); }
  size_t remaining() const { return bytes_.size() - position_; }

  // Moves to an absolute offset; fails past the end.
  bool seek(size_t offset) {
    if (offset > bytes_.size()) return false;
    position_ = offset;
    return true;
  }
  bool skip(size_t count) {
    if (count > remaining()) return false;
    position_ += count;
    return true;
  }

  std::optional<int16_t> readInt16() { return read<int16_t>(); }
  std::optional<uint16_t> readUint16() { return read<uint16_t>(); }
  std::optional<int32_t> readInt32() { return read<int32_t>(); }
  std::optional<uint32_t> readUint32() { return read<uint32_t>(); }
  std::optional<uint8_t> readUint8() { return read<uint8_t>(); }
  std::optional<uint64_t> readUint64() { return read<uint64_t>(); }

  // The next count bytes as a view, or nothing when fewer remain.
  std::optional<std::span<const std::byte>> readBytes(size_t count) {
    if (count > remaining()) return std::nullopt;
    auto view = bytes_.subspan(position_, count);
    position_ += count;
    return view;
  }

 private:
  template <typename T>
  std::optional<T> read() {
    if (sizeof(T) > remaining()) return std::nullopt;
    // The interface's numbers are little-endian, as is every machine this library runs on.
    T value;
    std::memcpy(&value, bytes_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
  }

  std::span<const std::byte> bytes_;
  size_t position_ = 0;
};

}  // namespace support

#endif

// Checking a saved state: every length is read through bounds checks that cannot overflow, and
// the blob must end exactly where its fields say, so a truncated or foreign file is refused.
#include "StateFile.h"

#include <cstring>

#include "FileSystem.h"
#include "ToolError.h"

namespace {

// A cursor over the blob whose failed read changes nothing.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool readInt(int32_t& value) {
    if (!has(4)) return false;
    const uint8_t* p = bytes_.data() + offset_;
    value = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                 uint32_t{p[3]} << 24);
    offset_ += 4;
    return true;
  }
  // A run of length bytes; false without moving when fewer remain.
  bool take(int32_t length, const uint8_t*& start) {
    if (length < 0 || !has(static_cast<size_t>(length))) return false;
    start = bytes_.data() + offset_;
    offset_ += static_cast<size_t>(length);
    return true;
  }
  bool atEnd() const { return offset_ == bytes_.size(); }

 private:
  bool has(size_t length) const { return offset_ <= bytes_.size() && length <= bytes_.size() - offset_; }
  const std::vector<uint8_t>& bytes_;
  size_t offset_ = 0;
};

// A text field: length counts the terminating zero, which must be its last byte.
bool readText(Reader& reader, int32_t limit, std::string& text) {
  int32_t length = 0;
  const uint8_t* start = nullptr;
  if (!reader.readInt(length) || length < 1 || length > limit || !reader.take(length, start)) return false;
  if (start[length - 1] != 0) return false;
  text.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(length - 1));
  return text.find('\0') == std::string::npos;
}

}  // namespace

bool parseStateBlob(const std::vector<uint8_t>& blob, std::string& filterName, std::string& why) {
  Reader reader(blob);
  int32_t totalSize = 0, parameterLength = 0, savedInstanceId = 0;
  const uint8_t* parameters = nullptr;
  std::string modulePath, name;
  if (!reader.readInt(totalSize) || totalSize < 0 || static_cast<size_t>(totalSize) != blob.size()) {
    why = "its size field does not match the file's length";
    return false;
  }
  if (!reader.readInt(parameterLength) || !reader.take(parameterLength, parameters)) {
    why = "its parameter block runs past the end";
    return false;
  }
  if (!readText(reader, 0x7FFFFFFF, modulePath)) {
    why = "its module path is damaged";
    return false;
  }
  if (!readText(reader, 256, name)) {
    why = "its filter name is damaged";
    return false;
  }
  if (!reader.readInt(savedInstanceId) || !reader.atEnd()) {
    why = "it does not end where its fields say";
    return false;
  }
  filterName = name;
  return true;
}

SavedState readStateFile(const std::string& path) {
  SavedState state;
  state.blob = files::readWholeFile(path);
  std::string why;
  if (!parseStateBlob(state.blob, state.filterName, why))
    throw ToolError(path, "not a saved filter state: " + why);
  return state;
}

// Checking a saved state with the library's blob reader: every length is bounded, the blob must
// end exactly where its fields say, and a file longer or shorter than its size field is refused.
#include "StateFile.h"

#include <span>

#include "FileSystem.h"
#include "ToolError.h"
#include "host/StateBlob.h"

namespace {

std::string textOf(std::span<const std::byte> withZero) {
  if (withZero.empty()) return {};
  return std::string(reinterpret_cast<const char*>(withZero.data()), withZero.size() - 1);
}

const char* reasonFor(stateblob::BlobFault fault) {
  switch (fault) {
    case stateblob::BlobFault::totalSizeOutOfRange: return "its size field does not match the file's length";
    case stateblob::BlobFault::parameterLength: return "its parameter block runs past the end";
    case stateblob::BlobFault::pathLength: return "its module path is damaged";
    case stateblob::BlobFault::nameLength:
    case stateblob::BlobFault::nameUnterminated: return "its filter name is damaged";
    case stateblob::BlobFault::sizeMismatch: return "it does not end where its fields say";
    case stateblob::BlobFault::extensionTag: return "unknown bytes follow its fields";
    case stateblob::BlobFault::extensionVersion: return "its scripting parameters are of a later version";
    case stateblob::BlobFault::extensionLength:
    case stateblob::BlobFault::descriptorMalformed: return "its scripting parameters are damaged";
    case stateblob::BlobFault::parameterKind: return "its parameter block is of a kind this version does not know";
    case stateblob::BlobFault::none: break;
  }
  return "it is damaged";
}

}  // namespace

bool parseStateBlob(const std::vector<uint8_t>& blob, SavedState& state, std::string& why) {
  const auto bytes = std::as_bytes(std::span(blob));
  stateblob::StateFields fields;
  const stateblob::BlobFault fault = stateblob::readBlob(bytes, &fields);
  int32_t totalSize = -1;
  if (blob.size() >= 4) totalSize = static_cast<int32_t>(blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t{blob[3]} << 24);
  if (fault == stateblob::BlobFault::none && static_cast<size_t>(totalSize) != blob.size()) {
    why = reasonFor(stateblob::BlobFault::totalSizeOutOfRange);
    return false;
  }
  if (fault != stateblob::BlobFault::none) {
    why = reasonFor(fault);
    return false;
  }
  state.blob = blob;
  state.filterName = textOf(fields.filterName);
  state.modulePath = textOf(fields.modulePath);
  state.blockSize = static_cast<int32_t>(fields.parameterBytes.size());
  state.savedInstanceId = fields.savedInstanceId;
  state.hasDescriptor = fields.hasDescriptor;
  const auto* descriptor = reinterpret_cast<const uint8_t*>(fields.descriptor.data());
  state.descriptor.assign(descriptor, descriptor + fields.descriptor.size());
  return true;
}

SavedState readStateFile(const std::string& path) {
  SavedState state;
  std::string why;
  if (!parseStateBlob(files::readWholeFile(path), state, why))
    throw ToolError(path, "not a saved filter state: " + why);
  return state;
}

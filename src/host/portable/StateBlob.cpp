// Encoding and decoding of the saved-state blob. Pure C++ over byte views, so that the reader
// of blobs that applications hand back can run natively under the sanitizers and fuzzers.
#include "host/portable/StateBlob.h"

#include <cstdlib>
#include <cstring>

#include "suites/portable/DescriptorFormat.h"
#include "support/portable/ByteReader.h"

namespace host::stateblob {
namespace {

// A zero-terminated text of length 1..limit whose only zero byte is its last.
bool isTerminatedText(std::span<const std::byte> text, size_t limit) {
  if (text.empty() || text.size() > limit) return false;
  const void* firstZero = std::memchr(text.data(), 0, text.size());
  return firstZero == text.data() + text.size() - 1;
}

// The cursor is taken by reference and moves past what was written, so successive calls lay fields
// end to end. Nothing here checks for room: writeBlob must have counted every byte in totalSize
// first.
void putInt32(unsigned char*& cursor, int32_t value) {
  // Little-endian on every machine this library runs on, as the format requires.
  std::memcpy(cursor, &value, sizeof value);
  // The copy goes through memcpy because a field follows raw bytes of any length and so may start
  // at an odd address.
  cursor += sizeof value;
}

void putBytes(unsigned char*& cursor, std::span<const std::byte> bytes) {
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(cursor, bytes.data(), bytes.size());
  cursor += bytes.size();
}

// A length field that must lie in 0..limit and leave room for its bytes before the blob's end.
std::optional<std::span<const std::byte>> readCounted(support::ByteReader& reader, int32_t minimum, int32_t limit) {
  const std::optional<int32_t> length = reader.readInt32();
  // The range test comes before the cast below; a negative length would otherwise turn into a huge
  // size_t.
  if (!length || *length < minimum || *length > limit) return std::nullopt;
  return reader.readBytes(static_cast<size_t>(*length));
}

}  // namespace

// All refusals about the fields come before the allocation, so no early return has a buffer to
// release, and *size stays 0 on each of them.
unsigned char* writeBlob(const StateFields& fields, int32_t* size) {
  *size = 0;
  if (fields.parameterBytes.size() > static_cast<size_t>(maxParameterLength)) return nullptr;
  if (!isTerminatedText(fields.modulePath, maxPathLength)) return nullptr;
  if (!isTerminatedText(fields.filterName, maxNameLength)) return nullptr;
  // Each part is bounded above, so the sum stays far below 2^31.
  const auto parameterLength = static_cast<int32_t>(fields.parameterBytes.size());
  const auto pathLength = static_cast<int32_t>(fields.modulePath.size());
  const auto nameLength = static_cast<int32_t>(fields.filterName.size());
  // The size limit is tested first, so isWellFormed never walks an oversized descriptor. Without
  // hasDescriptor the descriptor view is ignored altogether.
  if (fields.hasDescriptor && (fields.descriptor.size() > static_cast<size_t>(maxDescriptorLength) ||
                               !suites::descriptorformat::isWellFormed(fields.descriptor))) {
    return nullptr;
  }
  if (fields.parameterKind < hostHandleKind || fields.parameterKind > largestParameterKind) return nullptr;
  // The parameter kind picks the layout: any kind but the host's handle needs the version 2
  // extension, even with no descriptor. A handle gets version 1 with a descriptor and no extension
  // without one.
  const bool withKind = fields.parameterKind != hostHandleKind;
  const auto descriptorLength = fields.hasDescriptor ? static_cast<int32_t>(fields.descriptor.size()) : 0;
  const int32_t extensionSize = withKind               ? extensionWithKindFixedBytes + descriptorLength
                                : fields.hasDescriptor ? extensionFixedBytes + descriptorLength
                                                       : 0;
  // With P = 10, M = 5 and N = 4 the plain blob is 39 bytes. A 30-byte descriptor adds 12 + 30 for
  // version 1, giving 81; kind 1 without a descriptor adds 16, giving 55.
  const int32_t totalSize = fixedFieldBytes + parameterLength + pathLength + nameLength + extensionSize;

  auto* blob = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(totalSize)));
  if (blob == nullptr) return nullptr;
  unsigned char* cursor = blob;
  // The writes from here on must match the sum above field for field, in the order readBlob takes
  // them, since no field carries a label of its own.
  putInt32(cursor, totalSize);
  putInt32(cursor, parameterLength);
  putBytes(cursor, fields.parameterBytes);
  putInt32(cursor, pathLength);
  putBytes(cursor, fields.modulePath);
  putInt32(cursor, nameLength);
  putBytes(cursor, fields.filterName);
  putInt32(cursor, fields.savedInstanceId);
  if (withKind) {
    putInt32(cursor, static_cast<int32_t>(extensionTag));
    putInt32(cursor, extensionVersionWithKind);
    putInt32(cursor, fields.parameterKind);
    // None is stored as -1 because the reader takes 0 as a descriptor of no bytes and still puts
    // it through the well-formed check.
    putInt32(cursor, fields.hasDescriptor ? descriptorLength : -1);
    if (fields.hasDescriptor) putBytes(cursor, fields.descriptor);
  } else if (fields.hasDescriptor) {
    putInt32(cursor, static_cast<int32_t>(extensionTag));
    putInt32(cursor, extensionVersion);
    putInt32(cursor, descriptorLength);
    putBytes(cursor, fields.descriptor);
  }
  *size = totalSize;
  return blob;
}

// Works in two passes: a first reader fetches only totalSize, then a second one, cut to that size,
// takes the fields in layout order. The results stay in locals until every check has passed.
BlobFault readBlob(std::span<const std::byte> available, StateFields* fields) {
  support::ByteReader header(available);
  const std::optional<int32_t> totalSize = header.readInt32();
  // The lower bound also rules out negative sizes before the cast. Bytes beyond totalSize are
  // accepted and ignored here; readDocument is the caller that insists on an exact fit.
  if (!totalSize || *totalSize < fixedFieldBytes || *totalSize > maxTotalSize ||
      static_cast<size_t>(*totalSize) > available.size()) {
    return BlobFault::totalSizeOutOfRange;
  }
  // From here on, the blob's own size is the end of the world.
  support::ByteReader reader(available.first(static_cast<size_t>(*totalSize)));
  // The second reader starts at the blob's first byte again, so it steps over the totalSize
  // already read.
  reader.skip(sizeof(int32_t));

  const auto parameterBytes = readCounted(reader, 0, maxParameterLength);
  if (!parameterBytes) return BlobFault::parameterLength;
  // Unlike the name, the path may have length 0, so users of the view must cope with an empty one.
  const auto modulePath = readCounted(reader, 0, maxPathLength);
  if (!modulePath) return BlobFault::pathLength;
  const auto filterName = readCounted(reader, 1, maxNameLength);
  if (!filterName) return BlobFault::nameLength;
  if (!isTerminatedText(*filterName, maxNameLength)) return BlobFault::nameUnterminated;
  const std::optional<int32_t> savedInstanceId = reader.readInt32();
  // Every length is checked, so a short tail means a wrong totalSize; what follows the fields
  // must be a whole extension.
  if (!savedInstanceId) return BlobFault::sizeMismatch;
  std::optional<std::span<const std::byte>> descriptor;
  int32_t parameterKind = hostHandleKind;
  if (reader.remaining() != 0) {
    // Twelve bytes cover the tag, the version and one more int32. A version 2 extension cut off
    // after its kind passes this test and is refused as extensionLength instead.
    if (reader.remaining() < static_cast<size_t>(extensionFixedBytes)) return BlobFault::sizeMismatch;
    if (reader.readUint32() != extensionTag) return BlobFault::extensionTag;
    const std::optional<int32_t> version = reader.readInt32();
    if (version != extensionVersion && version != extensionVersionWithKind) return BlobFault::extensionVersion;
    if (version == extensionVersionWithKind) {
      const std::optional<int32_t> kind = reader.readInt32();
      if (!kind) return BlobFault::sizeMismatch;
      // Kind 0 is refused here because the writer expresses it by leaving version 2 out.
      if (*kind <= hostHandleKind || *kind > largestParameterKind) return BlobFault::parameterKind;
      parameterKind = *kind;
    }
    const std::optional<int32_t> length = reader.readInt32();
    // Only version 2 gives -1 a meaning; in version 1 it falls under the negative lengths refused
    // below.
    const bool none = version == extensionVersionWithKind && length == -1;
    // The length must account for exactly the bytes left. In the 81-byte example, 42 bytes follow
    // the fields, 12 go to tag, version and length, and D must be 30; 29 or 31 is refused.
    if (!length || (!none && (*length < 0 || *length > maxDescriptorLength)) ||
        static_cast<size_t>(none ? 0 : *length) != reader.remaining()) {
      return BlobFault::extensionLength;
    }
    if (!none) {
      descriptor = reader.readBytes(static_cast<size_t>(*length));
      if (!descriptor || !suites::descriptorformat::isWellFormed(*descriptor)) {
        return BlobFault::descriptorMalformed;
      }
    }
  }

  // The only writes to *fields, reached after the last check. The spans are views into the
  // caller's bytes, which must outlive their use.
  fields->parameterBytes = *parameterBytes;
  fields->modulePath = *modulePath;
  fields->filterName = *filterName;
  fields->savedInstanceId = *savedInstanceId;
  fields->hasDescriptor = descriptor.has_value();
  fields->descriptor = descriptor ? *descriptor : std::span<const std::byte>();
  fields->parameterKind = parameterKind;
  return BlobFault::none;
}

BlobFault readBlob(const unsigned char* blob, StateFields* fields) {
  if (blob == nullptr) return BlobFault::totalSizeOutOfRange;
  int32_t totalSize = 0;
  // Copied rather than read through an int32_t pointer, as the blob's address need not be aligned.
  // The caller must provide at least these four bytes, and then as many as they announce.
  std::memcpy(&totalSize, blob, sizeof totalSize);
  if (totalSize < fixedFieldBytes || totalSize > maxTotalSize) return BlobFault::totalSizeOutOfRange;
  return readBlob(std::span(reinterpret_cast<const std::byte*>(blob), static_cast<size_t>(totalSize)), fields);
}

}  // namespace host::stateblob

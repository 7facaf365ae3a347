// The saved-state blob: a filter's parameter bytes, module path, name and instance key as
// little-endian int32 lengths and raw bytes without alignment. Writer and bounded reader.
#ifndef FILTERHOST_HOST_STATEBLOB_H
#define FILTERHOST_HOST_STATEBLOB_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace host::stateblob {

// Blob layout, with P, M and N the three lengths:
//   0          totalSize        20 + P + M + N
//   4          parameterLength  P
//   8          parameterBytes   P bytes
//   8 + P      pathLength       M: characters of the module path + 1
//   12 + P     modulePath       M bytes, the last one zero
//   12 + P + M nameLength       N: characters of the filter name + 1, 1..256
//   16 + P + M filterName       N bytes, the last one zero
//   16+P+M+N   savedInstanceId  the saving host's instance id
// and, only when the filter left scripting parameters, the extension (D its length):
//   20+P+M+N   extensionTag     'fhxt' as bytes
//   24+P+M+N   extensionVersion 1
//   28+P+M+N   descriptorLength D
//   32+P+M+N   descriptor       D bytes in the host's descriptor format
// or, when the parameter block was not a handle of the host's suite, version 2 of it:
//   20+P+M+N   extensionTag     'fhxt' as bytes
//   24+P+M+N   extensionVersion 2
//   28+P+M+N   parameterKind    1 a moveable global-memory handle, 2 a fixed global-memory block
//   32+P+M+N   descriptorLength D, or -1 when the filter left no scripting parameters
//   36+P+M+N   descriptor       D bytes (none for -1)
// totalSize then counts the extension too. Without it a blob is the plain layout, byte for byte;
// a blob of the host's handle kind is written as before, so older readers still take it.
inline constexpr int32_t fixedFieldBytes = 20;  // the five int32 fields
inline constexpr int32_t extensionFixedBytes = 12;
inline constexpr uint32_t extensionTag = 0x74786866;  // the bytes 'f' 'h' 'x' 't'
inline constexpr int32_t extensionVersion = 1;
inline constexpr int32_t extensionVersionWithKind = 2;
inline constexpr int32_t extensionWithKindFixedBytes = 16;
inline constexpr int32_t hostHandleKind = 0;  // the kind a blob without version 2 has
inline constexpr int32_t largestParameterKind = 2;
inline constexpr int32_t maxDescriptorLength = 64 * 1024 * 1024;
inline constexpr int32_t maxParameterLength = 64 * 1024 * 1024;
inline constexpr int32_t maxPathLength = 32768;  // the longest Windows path, plus its zero byte
inline constexpr int32_t maxNameLength = 256;
inline constexpr int32_t maxTotalSize = fixedFieldBytes + maxParameterLength + maxPathLength + maxNameLength +
                                        extensionWithKindFixedBytes + maxDescriptorLength;

// What a blob carries. The views point into the caller's bytes (writer) or the blob (reader).
struct StateFields {
  std::span<const std::byte> parameterBytes;
  std::span<const std::byte> modulePath;  // with its terminating zero byte
  std::span<const std::byte> filterName;  // with its terminating zero byte
  int32_t savedInstanceId = -1;
  bool hasDescriptor = false;
  std::span<const std::byte> descriptor;   // encoded; only when hasDescriptor
  int32_t parameterKind = hostHandleKind;  // 0..largestParameterKind
};

// Why the reader refused a blob.
enum class BlobFault {
  none,
  totalSizeOutOfRange,  // below 20, above maxTotalSize, or more than the bytes at hand
  parameterLength,      // negative, above maxParameterLength, or past totalSize
  pathLength,           // negative, above maxPathLength, or past totalSize
  nameLength,           // 0, above 256, or past totalSize
  nameUnterminated,     // the name's last byte is not zero, or it holds an earlier zero
  sizeMismatch,         // the fields end before totalSize with fewer bytes than an extension
  extensionTag,         // bytes after the fields that are not this host's extension
  extensionVersion,     // an extension of a version this reader does not know
  extensionLength,      // descriptorLength negative, too large, or not ending at totalSize
  parameterKind,        // a version 2 extension naming a kind this reader does not know
  descriptorMalformed,  // the descriptor's own lengths, kinds or nesting are wrong
};

// Writes a blob with malloc, so that the application releases it with free, and stores its
// size. Null and size 0 when a field is out of the ranges above or memory is short.
unsigned char* writeBlob(const StateFields& fields, int32_t* size);

// Reads a blob whose size only the blob itself tells: its totalSize is read first, and no byte
// at or past blob + totalSize is touched. On success fills *fields; on refusal leaves it alone.
BlobFault readBlob(const unsigned char* blob, StateFields* fields);

// The same over bytes of known extent (for callers and fuzzers that have a size).
BlobFault readBlob(std::span<const std::byte> available, StateFields* fields);

}  // namespace host::stateblob

#endif

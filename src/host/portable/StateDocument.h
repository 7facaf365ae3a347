// A saved state opened for reading and editing: the blob's fields with its scripting parameters
// decoded into a tree, so that nested objects are edited in place and encoded again on writing.
// Pure C++ over byte views, for the native sanitizer build and the fuzzers.
#ifndef FILTERHOST_HOST_STATEDOCUMENT_H
#define FILTERHOST_HOST_STATEDOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/portable/StateBlob.h"
#include "suites/portable/DescriptorFormat.h"

namespace host::statedocument {

// One scripting parameter. For objects, item.bytes is unused and members hold the nested keys.
struct Parameter {
  suites::descriptorformat::Item item;
  std::vector<Parameter> members;
};

struct StateDocument {
  std::string filterName;  // UTF-8, as the blob holds it
  std::string modulePath;
  std::vector<std::byte> block;
  // What the filter made its block with (stateblob's kinds): restored as the same kind.
  int32_t blockKind = host::stateblob::hostHandleKind;
  int32_t savedInstanceId = -1;
  bool hasParameters = false;
  std::vector<Parameter> parameters;
};

bool isObject(suites::descriptorformat::Kind kind);

// Reads a blob of exactly bytes.size() bytes with the blob reader's checks.
host::stateblob::BlobFault readDocument(std::span<const std::byte> bytes, StateDocument* document);

// Writes a blob with malloc (release with free); null and size 0 when a field breaks a limit of
// the blob or descriptor formats.
unsigned char* writeDocument(const StateDocument& document, int32_t* size);

// The parameters of the object at path (keys of nested objects from the top, each the first
// object of that key); the top level for an empty path. Null when the path names no object.
std::vector<Parameter>* parametersAt(StateDocument& document, std::span<const uint32_t> path);

// Codes as text: four printable ASCII characters, else "0x" and eight hexadecimal digits.
std::string codeText(uint32_t code);
std::optional<uint32_t> parseCode(std::string_view text);

}  // namespace host::statedocument

#endif

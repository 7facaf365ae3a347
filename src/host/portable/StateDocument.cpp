// Turning a blob into a StateDocument and back, through the blob and descriptor formats' own
// readers and writers, so that every bound they check holds here too.
#include "host/portable/StateDocument.h"

#include <cstdlib>
#include <cstring>

namespace host::statedocument {
namespace {

using suites::descriptorformat::Descriptor;
using suites::descriptorformat::Item;

std::string textOf(std::span<const std::byte> withZero) {
  // The reader lets a path of length 0 through, and size() - 1 would then wrap around.
  if (withZero.empty()) return {};
  return std::string(reinterpret_cast<const char*>(withZero.data()), withZero.size() - 1);
}

std::span<const std::byte> withZero(const std::string& text) {
  // c_str() guarantees a zero after the last character, hence size() + 1. The result is a view, so
  // the string must outlive it. A zero inside the text makes writeBlob refuse the field.
  return std::as_bytes(std::span(text.c_str(), text.size() + 1));
}

// The descriptor was checked whole, nesting included, before this runs.
std::vector<Parameter> treeOf(const Descriptor& descriptor) {
  std::vector<Parameter> parameters;
  parameters.reserve(descriptor.items.size());
  for (const Item& item : descriptor.items) {
    Parameter parameter{item, {}};
    if (isObject(item.kind)) {
      // An object's bytes are themselves an encoded descriptor, so each level is decoded by the
      // same function.
      if (const auto nested = suites::descriptorformat::decode(item.bytes)) parameter.members = treeOf(*nested);
      // Once members exist they are the only source for the object; encodeTree makes the bytes
      // anew from them, so edits to members cannot disagree with a stale encoding.
      parameter.item.bytes.clear();
    }
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

// The inverse of treeOf: members are encoded first and become their parent's bytes. Depth is 0 at
// the top level, and the test stops the recursion for trees edited to nest too deep.
std::optional<std::vector<std::byte>> encodeTree(const std::vector<Parameter>& parameters, int depth) {
  if (depth > suites::descriptorformat::maxDepth) return std::nullopt;
  Descriptor descriptor;
  descriptor.items.reserve(parameters.size());
  for (const Parameter& parameter : parameters) {
    // Works on a copy, so the caller's document keeps its objects' bytes empty.
    Item item = parameter.item;
    if (isObject(item.kind)) {
      auto nested = encodeTree(parameter.members, depth + 1);
      if (!nested) return std::nullopt;
      item.bytes = std::move(*nested);
    }
    descriptor.items.push_back(std::move(item));
  }
  return suites::descriptorformat::encode(descriptor);
}

}  // namespace

bool isObject(suites::descriptorformat::Kind kind) {
  return kind == suites::descriptorformat::Kind::object || kind == suites::descriptorformat::Kind::scopedObject;
}

host::stateblob::BlobFault readDocument(std::span<const std::byte> bytes, StateDocument* document) {
  host::stateblob::StateFields fields;
  host::stateblob::BlobFault fault = host::stateblob::readBlob(bytes, &fields);
  if (fault != host::stateblob::BlobFault::none) return fault;
  int32_t totalSize = 0;
  // A successful readBlob has shown that the first four bytes exist. The size is compared because
  // readBlob tolerates trailing bytes, and a document must be the whole input.
  std::memcpy(&totalSize, bytes.data(), sizeof totalSize);
  if (static_cast<size_t>(totalSize) != bytes.size()) return host::stateblob::BlobFault::totalSizeOutOfRange;
  // Filled as a local and moved out at the end, so a refusal leaves *document as it was. The
  // fields are copied, so the document does not depend on the input bytes afterwards.
  StateDocument read;
  read.filterName = textOf(fields.filterName);
  read.modulePath = textOf(fields.modulePath);
  read.block.assign(fields.parameterBytes.begin(), fields.parameterBytes.end());
  read.blockKind = fields.parameterKind;
  read.savedInstanceId = fields.savedInstanceId;
  read.hasParameters = fields.hasDescriptor;
  if (fields.hasDescriptor) {
    const auto descriptor = suites::descriptorformat::decode(fields.descriptor);
    if (!descriptor) return host::stateblob::BlobFault::descriptorMalformed;
    read.parameters = treeOf(*descriptor);
  }
  *document = std::move(read);
  return host::stateblob::BlobFault::none;
}

unsigned char* writeDocument(const StateDocument& document, int32_t* size) {
  *size = 0;
  host::stateblob::StateFields fields;
  fields.parameterBytes = document.block;
  fields.parameterKind = document.blockKind;
  fields.modulePath = withZero(document.modulePath);
  fields.filterName = withZero(document.filterName);
  fields.savedInstanceId = document.savedInstanceId;
  fields.hasDescriptor = document.hasParameters;
  // Declared outside the branch because fields.descriptor only views it, and it must live until
  // writeBlob has copied the bytes.
  std::vector<std::byte> encoded;
  if (document.hasParameters) {
    auto descriptor = encodeTree(document.parameters, 0);
    if (!descriptor) return nullptr;
    encoded = std::move(*descriptor);
    fields.descriptor = encoded;
  }
  return host::stateblob::writeBlob(fields, size);
}

// Goes down one level for each key. The pointer leads into the document itself, so edits through
// it take effect there, but adding or removing parameters in a level above can invalidate it.
std::vector<Parameter>* parametersAt(StateDocument& document, std::span<const uint32_t> path) {
  std::vector<Parameter>* level = &document.parameters;
  for (uint32_t key : path) {
    std::vector<Parameter>* next = nullptr;
    for (Parameter& parameter : *level) {
      // A parameter with the right key that is not an object is passed over, so a later object of
      // the same key is still found.
      if (parameter.item.key == key && isObject(parameter.item.kind)) {
        next = &parameter.members;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    level = next;
  }
  return level;
}

std::string codeText(uint32_t code) {
  std::string text;
  // The highest byte comes first, so 0x74786866 gives "txhf", the reverse of its byte order in a
  // little-endian blob.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(code >> shift);
    if (c < 0x20 || c >= 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      // Assigning drops characters already gathered: 0x41420001 has collected "AB" when its third
      // byte fails, and becomes "0x41420001".
      text = "0x";
      for (int digit = 28; digit >= 0; digit -= 4) text += hex[(code >> digit) & 15];
      return text;
    }
    text += static_cast<char>(c);
  }
  return text;
}

std::optional<uint32_t> parseCode(std::string_view text) {
  uint32_t code = 0;
  // Length alone tells the two forms apart, so "0x41" is read as four characters and gives
  // 0x30783431, not 0x41.
  if (text.size() == 4) {
    for (char raw : text) {
      const auto c = static_cast<unsigned char>(raw);
      if (c < 0x20 || c >= 0x7F) return std::nullopt;
      code = code << 8 | c;
    }
    return code;
  }
  if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  for (char c : text.substr(2)) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    // Exactly eight digits remain after the prefix, four bits each, so they fill the 32 bits
    // without losing any.
    code = code << 4 | digit;
  }
  return code;
}

}  // namespace host::statedocument

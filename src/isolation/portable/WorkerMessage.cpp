// Encoding and bounded decoding of the worker messages: little-endian numbers, each field a tag,
// a length and its bytes.
#include "isolation/portable/WorkerMessage.h"

#include <cstring>

#include "support/portable/ByteReader.h"

namespace isolation::workermessage {
namespace {

// Turns requests and replies into flat byte messages and back. Writer gathers tagged fields in one
// payload and finish puts the header in front; on the other end readHeader checks that header,
// then Message::parse splits the payload into entries that the typed getters search by tag.
// writeOutcome and readOutcome sit on top of both and carry a RunOutcome as ordinary fields, so
// the two must change together. Entries are views, so the payload has to outlive the Message that
// parsed it.
constexpr int64_t integerFieldSize = 8;

void append(std::vector<std::byte>& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const std::byte*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

template <typename T>
void appendNumber(std::vector<std::byte>& out, T value) {
  // The deduced type sets the width on the wire, so callers cast to the exact type first: a size_t
  // passed as it is would take 4 or 8 bytes depending on the address size.
  append(out, &value, sizeof value);  // every machine this runs on is little-endian
}

// Relies on the types being numbered without a gap from hello (1) to about (8), so 0 and 9 are
// refused; a type added after about needs the upper bound moved.
bool knownType(uint16_t type) {
  return type >= static_cast<uint16_t>(Type::hello) && type <= static_cast<uint16_t>(Type::about);
}

// The fields that carry integers; every other known field carries bytes or text, and unknown
// tags are skipped whatever their size.
bool isIntegerField(uint32_t tag) {
  switch (static_cast<Field>(tag)) {
    case Field::protocol:
    case Field::addressBits:
    case Field::processId:
    case Field::instance:
    case Field::rows:
    case Field::columns:
    case Field::byteCount:
    case Field::section:
    case Field::ownerWindow:
    case Field::controlSection:
    case Field::silenceLimit:
    case Field::outputOffset:
    case Field::outputBytes:
    case Field::status:
    case Field::selector:
    case Field::pluginError:
    case Field::resultOffset:
    case Field::exceptionCode:
    case Field::faultAddress:
    case Field::faultOffset:
    case Field::parameterState:
    case Field::playInfo:
    case Field::damaged:
    case Field::aboutShown: return true;
    default: return false;
  }
}

}  // namespace

Writer& Writer::integer(Field tag, int64_t value) {
  appendNumber(payload_, static_cast<uint32_t>(tag));
  appendNumber(payload_, static_cast<uint32_t>(integerFieldSize));
  appendNumber(payload_, value);
  return *this;
}

Writer& Writer::bytes(Field tag, std::span<const std::byte> value) {
  appendNumber(payload_, static_cast<uint32_t>(tag));
  // A size beyond 32 bits would be cut here, but the payload then exceeds maxPayloadSize and
  // finish gives nothing.
  appendNumber(payload_, static_cast<uint32_t>(value.size()));
  append(payload_, value.data(), value.size());
  return *this;
}

Writer& Writer::text(Field tag, std::string_view value) {
  return bytes(tag, std::as_bytes(std::span<const char>(value.data(), value.size())));
}

std::vector<std::byte> Writer::finish() const {
  // Fields are added without a size check, so this is where an oversized message shows: callers
  // must test for an empty result. One integer field makes a payload of 4 + 4 + 8 = 16 bytes and a
  // message of 28.
  if (payload_.size() > maxPayloadSize) return {};
  std::vector<std::byte> message;
  message.reserve(headerSize + payload_.size());
  appendNumber(message, headerMagic);
  appendNumber(message, protocolVersion);
  appendNumber(message, static_cast<uint16_t>(type_));
  appendNumber(message, static_cast<uint32_t>(payload_.size()));
  append(message, payload_.data(), payload_.size());
  return message;
}

// Reads the fields in the order and widths finish writes them: 4, 2, 2 and 4 bytes.
std::optional<Header> readHeader(std::span<const std::byte> bytes) {
  support::ByteReader reader(bytes);
  const auto magic = reader.readUint32();
  const auto version = reader.readUint16();
  const auto type = reader.readUint16();
  const auto size = reader.readUint32();
  if (!magic || !version || !type || !size) return std::nullopt;
  if (*magic != headerMagic || *version != protocolVersion || !knownType(*type)) return std::nullopt;
  if (*size > maxPayloadSize) return std::nullopt;
  return Header{static_cast<Type>(*type), *size};
}

bool Message::parse(std::span<const std::byte> payload) {
  // Cleared first, so that a failed parse doesn't leave the fields of an earlier message readable.
  entries_.clear();
  std::vector<Entry> entries;
  support::ByteReader reader(payload);
  while (reader.remaining() > 0) {
    const auto tag = reader.readUint32();
    const auto length = reader.readUint32();
    // Leftover bytes too short for a tag and length fail the whole payload: after a 16-byte
    // integer field, 4 stray bytes read as a tag with no length.
    if (!tag || !length) return false;
    const auto value = reader.readBytes(*length);
    if (!value) return false;
    for (const Entry& earlier : entries) {
      if (earlier.tag == *tag) return false;
    }
    entries.push_back({*tag, *value});
  }
  for (const Entry& entry : entries) {
    if (isIntegerField(entry.tag) && entry.value.size() != integerFieldSize) return false;
  }
  // Stored only once every check has passed; an empty payload gets here too and gives a message
  // without fields.
  entries_ = std::move(entries);
  return true;
}

const Message::Entry* Message::find(Field tag) const {
  for (const Entry& entry : entries_) {
    if (entry.tag == static_cast<uint32_t>(tag)) return &entry;
  }
  return nullptr;
}

std::optional<int64_t> Message::integer(Field tag) const {
  const Entry* entry = find(tag);
  // parse enforces the length only for tags isIntegerField lists, so the size is tested again
  // before 8 bytes are copied.
  if (entry == nullptr || entry->value.size() != integerFieldSize) return std::nullopt;
  int64_t value;
  // Copied rather than read through a cast pointer, since a value can start at any offset in the
  // payload.
  std::memcpy(&value, entry->value.data(), sizeof value);
  return value;
}

std::optional<std::span<const std::byte>> Message::bytes(Field tag) const {
  const Entry* entry = find(tag);
  if (entry == nullptr) return std::nullopt;
  return entry->value;
}

std::optional<std::string> Message::text(Field tag) const {
  const Entry* entry = find(tag);
  if (entry == nullptr) return std::nullopt;
  // A copy built from the length, as the bytes carry no terminator; unlike the view from bytes, it
  // outlives the payload.
  return std::string(reinterpret_cast<const char*>(entry->value.data()), entry->value.size());
}

namespace {

// Tested on the raw number before it is cast to RunKind; a value outside both ranges becomes
// malformed in readOutcome.
bool knownKind(int64_t kind) {
  return (kind >= static_cast<int64_t>(RunKind::completed) && kind <= static_cast<int64_t>(RunKind::faulted)) ||
         (kind >= static_cast<int64_t>(RunKind::outOfMemory) &&
          kind <= static_cast<int64_t>(RunKind::workerUnavailable));
}

}  // namespace

void writeOutcome(Writer& out, const RunOutcome& outcome) {
  out.integer(Field::status, static_cast<int64_t>(outcome.kind));
  out.integer(Field::selector, outcome.selector).integer(Field::pluginError, outcome.pluginError);
  // Empty texts are left out, because readOutcome turns an absent field into an empty string.
  if (!outcome.detail.empty()) out.text(Field::errorText, outcome.detail);
  if (outcome.kind != RunKind::faulted) return;
  const FaultDetails& fault = outcome.fault;
  // An address with its top bit set travels as a negative number, and the cast back in readOutcome
  // restores the same bits.
  out.integer(Field::exceptionCode, fault.code).integer(Field::faultAddress, static_cast<int64_t>(fault.address));
  if (!fault.parameters.empty()) {
    std::vector<std::byte> parameters;
    for (const uint64_t value : fault.parameters) appendNumber(parameters, value);
    out.bytes(Field::faultParameters, parameters);
  }
  if (!fault.module.empty()) {
    out.text(Field::faultModule, fault.module);
    // The offset is relative to the module's base, so it is sent only along with a module name.
    out.integer(Field::faultOffset, static_cast<int64_t>(fault.offset));
  }
  if (!fault.pluginFile.empty()) out.text(Field::pluginFile, fault.pluginFile);
}

// Has no failure result: absent fields fall back to zero or empty, and only the status decides
// between a known kind and malformed.
RunOutcome readOutcome(const Message& reply) {
  RunOutcome outcome;
  const int64_t kind = reply.integer(Field::status).value_or(static_cast<int64_t>(RunKind::malformed));
  outcome.kind = knownKind(kind) ? static_cast<RunKind>(kind) : RunKind::malformed;
  outcome.selector = static_cast<int>(reply.integer(Field::selector).value_or(0));
  outcome.pluginError = static_cast<int>(reply.integer(Field::pluginError).value_or(0));
  outcome.detail = reply.text(Field::errorText).value_or(std::string());
  FaultDetails& fault = outcome.fault;
  fault.code = static_cast<uint32_t>(reply.integer(Field::exceptionCode).value_or(0));
  fault.address = static_cast<uint64_t>(reply.integer(Field::faultAddress).value_or(0));
  if (const auto parameters = reply.bytes(Field::faultParameters)) {
    // Takes whole 8-byte values until too few bytes remain, so 20 bytes give two parameters and
    // the last 4 are dropped.
    support::ByteReader reader(*parameters);
    while (const auto value = reader.readUint64()) fault.parameters.push_back(*value);
  }
  fault.module = reply.text(Field::faultModule).value_or(std::string());
  fault.offset = static_cast<uint64_t>(reply.integer(Field::faultOffset).value_or(0));
  fault.pluginFile = reply.text(Field::pluginFile).value_or(std::string());
  return outcome;
}

}  // namespace isolation::workermessage

// Encoding and bounded decoding of the worker messages: little-endian numbers, each field a tag,
// a length and its bytes.
#include "isolation/portable/WorkerMessage.h"

#include <cstring>

#include "support/portable/ByteReader.h"

namespace workermessage {
namespace {

constexpr int64_t integerFieldSize = 8;

void append(std::vector<std::byte>& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const std::byte*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

template <typename T>
void appendNumber(std::vector<std::byte>& out, T value) {
  append(out, &value, sizeof value);  // every machine this runs on is little-endian
}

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
  appendNumber(payload_, static_cast<uint32_t>(value.size()));
  append(payload_, value.data(), value.size());
  return *this;
}

Writer& Writer::text(Field tag, std::string_view value) {
  return bytes(tag, std::as_bytes(std::span<const char>(value.data(), value.size())));
}

std::vector<std::byte> Writer::finish() const {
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

std::optional<Header> readHeader(std::span<const std::byte> bytes) {
  ByteReader reader(bytes);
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
  entries_.clear();
  std::vector<Entry> entries;
  ByteReader reader(payload);
  while (reader.remaining() > 0) {
    const auto tag = reader.readUint32();
    const auto length = reader.readUint32();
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
  if (entry == nullptr || entry->value.size() != integerFieldSize) return std::nullopt;
  int64_t value;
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
  return std::string(reinterpret_cast<const char*>(entry->value.data()), entry->value.size());
}

}  // namespace workermessage

// The scripting-parameter procedures: a plug-in writes keyed values through a write token and
// gets a descriptor handle back, and reads a descriptor handle key by key through a read token.
// Descriptors are handles of the host's handle suite holding the host's descriptor format.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "suites/ParameterBlock.h"
#include "suites/portable/DescriptorFormat.h"
#include "suites/LiveTable.h"
#include "suites/Suites.h"

namespace suites {
namespace {

using suites::descriptorformat::Descriptor;
using suites::descriptorformat::Item;
using suites::descriptorformat::Kind;

constexpr OSErr errWrongType = -1703;  // the value under the current key is of another kind
constexpr OSErr errNoKey = -1715;      // no current key: getKey was not called, or ran out

struct WriteToken {
  Descriptor descriptor;
};

struct ReadToken {
  Descriptor descriptor;
  size_t next = 0;                // index of the item the next getKey returns
  const Item* current = nullptr;  // the item the last getKey returned
};

// The tokens handed out and not yet closed, one table for each kind: a token is looked up before
// it is read through, so a closed, twice-closed, foreign or other-kind token gets paramErr.
LiveTable& liveWriters() {
  static LiveTable table;
  return table;
}

LiveTable& liveReaders() {
  static LiveTable table;
  return table;
}

// The bytes of a handle the host made; nothing for null, foreign or unreadable handles.
bool handleBytes(Handle handle, std::vector<std::byte>* bytes) {
  const int32_t size = suites::parameterblock::sizeOf(handle);
  if (handle == nullptr || size < 0) return false;
  bytes->resize(static_cast<size_t>(size));
  if (size == 0) return suites::parameterblock::copyOut(handle, nullptr, 0) == 0;
  return suites::parameterblock::copyOut(handle, bytes->data(), size) == size;
}

}  // namespace

Handle newHandleWith(std::span<const std::byte> bytes) noexcept {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  Handle handle = handleProcs.newProc(static_cast<int32_t>(bytes.size()));
  if (handle == nullptr) return nullptr;
  if (!bytes.empty()) std::memcpy(*handle, bytes.data(), bytes.size());
  return handle;
}

namespace {

OSErr append(PIWriteDescriptor token, Item item) noexcept {
  if (!liveWriters().contains(token)) return paramErr;
  try {
    static_cast<WriteToken*>(token)->descriptor.items.push_back(std::move(item));
    return noErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

Item keyed(DescriptorKeyID key, Kind kind) {
  Item item;
  item.key = key;
  item.kind = kind;
  return item;
}

// ---- write procedures ----

// Returns a new token, or null when memory is short. The plug-in closes it exactly once.
PIWriteDescriptor openWrite() noexcept {
  auto* writer = new (std::nothrow) WriteToken;
  if (writer != nullptr && !liveWriters().add(writer)) {
    delete writer;
    return nullptr;
  }
  return writer;
}

// Encodes what was put, hands out a new descriptor handle that the plug-in passes back in the
// record's descriptor field, and frees the token.
OSErr closeWrite(PIWriteDescriptor token, PIDescriptorHandle* descriptor) noexcept {
  if (token == nullptr || !liveWriters().remove(token)) return paramErr;
  auto* writer = static_cast<WriteToken*>(token);
  OSErr error = noErr;
  try {
    const auto encoded = suites::descriptorformat::encode(writer->descriptor);
    Handle made = encoded ? newHandleWith(*encoded) : nullptr;
    if (made == nullptr) error = encoded ? memFullErr : paramErr;
    if (descriptor != nullptr)
      *descriptor = made;
    else if (made != nullptr)
      handleProcs.disposeProc(made);
  } catch (const std::bad_alloc&) {
    error = memFullErr;
  }
  delete writer;
  return error;
}

OSErr putInteger(PIWriteDescriptor token, DescriptorKeyID key, int32_t value) noexcept {
  Item item = keyed(key, Kind::integer);
  item.integer = value;
  return append(token, std::move(item));
}

OSErr putFloat(PIWriteDescriptor token, DescriptorKeyID key, const double* value) noexcept {
  if (value == nullptr) return paramErr;
  Item item = keyed(key, Kind::floating);
  item.number = *value;
  return append(token, std::move(item));
}

OSErr putUnitFloat(PIWriteDescriptor token, DescriptorKeyID key, uint32_t unit, const double* value) noexcept {
  if (value == nullptr) return paramErr;
  Item item = keyed(key, Kind::unitFloat);
  item.unit = unit;
  item.number = *value;
  return append(token, std::move(item));
}

OSErr putBoolean(PIWriteDescriptor token, DescriptorKeyID key, Boolean value) noexcept {
  Item item = keyed(key, Kind::boolean);
  item.integer = value != 0 ? 1 : 0;
  return append(token, std::move(item));
}

// The handle's bytes are copied; the handle stays the plug-in's.
OSErr putBytes(PIWriteDescriptor token, DescriptorKeyID key, Kind kind, Handle handle) noexcept {
  try {
    Item item = keyed(key, kind);
    if (!handleBytes(handle, &item.bytes)) return nilHandleErr;
    if (item.bytes.size() > suites::descriptorformat::maxValueBytes) return paramErr;
    return append(token, std::move(item));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

OSErr putText(PIWriteDescriptor token, DescriptorKeyID key, Handle text) noexcept {
  return putBytes(token, key, Kind::text, text);
}

OSErr putAlias(PIWriteDescriptor token, DescriptorKeyID key, Handle alias) noexcept {
  return putBytes(token, key, Kind::alias, alias);
}

OSErr putEnumerated(PIWriteDescriptor token, DescriptorKeyID key, DescType type, uint32_t value) noexcept {
  Item item = keyed(key, Kind::enumerated);
  item.type = type;
  item.value = value;
  return append(token, std::move(item));
}

OSErr putClassOf(PIWriteDescriptor token, DescriptorKeyID key, Kind kind, DescType type) noexcept {
  Item item = keyed(key, kind);
  item.type = type;
  return append(token, std::move(item));
}

OSErr putClass(PIWriteDescriptor token, DescriptorKeyID key, DescType type) noexcept {
  return putClassOf(token, key, Kind::classType, type);
}

OSErr putScopedClass(PIWriteDescriptor token, DescriptorKeyID key, DescType type) noexcept {
  return putClassOf(token, key, Kind::scopedClass, type);
}

OSErr putSimpleReference(PIWriteDescriptor token, DescriptorKeyID key,
                         const PIDescriptorSimpleReference* reference) noexcept {
  if (reference == nullptr) return paramErr;
  try {
    Item item = keyed(key, Kind::reference);
    const auto* raw = reinterpret_cast<const std::byte*>(reference);
    item.bytes.assign(raw, raw + sizeof *reference);
    return append(token, std::move(item));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

// The object's descriptor must be one of this host's; its bytes are copied.
OSErr putObjectOf(PIWriteDescriptor token, DescriptorKeyID key, Kind kind, DescType type,
                  PIDescriptorHandle object) noexcept {
  try {
    Item item = keyed(key, kind);
    item.type = type;
    if (!handleBytes(object, &item.bytes)) return nilHandleErr;
    if (!suites::descriptorformat::isWellFormed(item.bytes)) return paramErr;
    return append(token, std::move(item));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

OSErr putObject(PIWriteDescriptor token, DescriptorKeyID key, DescType type, PIDescriptorHandle object) noexcept {
  return putObjectOf(token, key, Kind::object, type, object);
}

OSErr putScopedObject(PIWriteDescriptor token, DescriptorKeyID key, DescType type, PIDescriptorHandle object) noexcept {
  return putObjectOf(token, key, Kind::scopedObject, type, object);
}

OSErr putCount(PIWriteDescriptor token, DescriptorKeyID key, uint32_t count) noexcept {
  Item item = keyed(key, Kind::count);
  item.count = count;
  return append(token, std::move(item));
}

OSErr putString(PIWriteDescriptor token, DescriptorKeyID key, const unsigned char* string255) noexcept {
  if (string255 == nullptr) return paramErr;
  try {
    Item item = keyed(key, Kind::string);
    const auto* characters = reinterpret_cast<const std::byte*>(string255 + 1);
    item.bytes.assign(characters, characters + string255[0]);
    return append(token, std::move(item));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

// ---- read procedures ----

// A token over a copy of the descriptor; null when the handle is none of this host's
// descriptors. The key array the plug-in passes is not written to.
PIReadDescriptor openRead(PIDescriptorHandle descriptor, DescriptorKeyID* /*keys*/) noexcept {
  try {
    std::vector<std::byte> bytes;
    if (!handleBytes(descriptor, &bytes)) return nullptr;
    auto decoded = suites::descriptorformat::decode(bytes);
    if (!decoded) return nullptr;
    auto* reader = new ReadToken;
    reader->descriptor = std::move(*decoded);
    if (!liveReaders().add(reader)) {
      delete reader;
      return nullptr;
    }
    return reader;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A null token (what a failed open returned) closes as it always did; a dead one is refused.
OSErr closeRead(PIReadDescriptor token) noexcept {
  if (token == nullptr) return noErr;
  if (!liveReaders().remove(token)) return paramErr;
  delete static_cast<ReadToken*>(token);
  return noErr;
}

// Steps to the next item: its key, its type code and no flags; false after the last.
Boolean getKey(PIReadDescriptor token, DescriptorKeyID* key, DescType* type, int32_t* flags) noexcept {
  if (!liveReaders().contains(token)) return 0;
  auto* reader = static_cast<ReadToken*>(token);
  if (reader->next >= reader->descriptor.items.size()) {
    reader->current = nullptr;
    return 0;
  }
  reader->current = &reader->descriptor.items[reader->next++];
  if (key != nullptr) *key = reader->current->key;
  if (type != nullptr) *type = suites::descriptorformat::typeCode(reader->current->kind);
  if (flags != nullptr) *flags = 0;
  return 1;
}

// The current item when it is of kind a or b (the kinds a getter accepts); null otherwise,
// with the error in *error.
const Item* currentOf(PIReadDescriptor token, Kind a, Kind b, OSErr* error) {
  if (!liveReaders().contains(token)) {
    *error = paramErr;
    return nullptr;
  }
  auto* reader = static_cast<ReadToken*>(token);
  if (reader->current == nullptr) {
    *error = errNoKey;
    return nullptr;
  }
  if (reader->current->kind != a && reader->current->kind != b) {
    *error = errWrongType;
    return nullptr;
  }
  *error = noErr;
  return reader->current;
}

OSErr getInteger(PIReadDescriptor token, int32_t* value) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::integer, Kind::count, &error);
  if (item == nullptr || value == nullptr) return item == nullptr ? error : paramErr;
  *value = item->kind == Kind::count ? static_cast<int32_t>(item->count) : item->integer;
  return noErr;
}

OSErr getPinnedInteger(PIReadDescriptor token, int32_t min, int32_t max, int32_t* value) noexcept {
  const OSErr error = getInteger(token, value);
  if (error == noErr && min <= max) *value = std::clamp(*value, min, max);
  return error;
}

OSErr getCount(PIReadDescriptor token, uint32_t* count) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::count, Kind::integer, &error);
  if (item == nullptr || count == nullptr) return item == nullptr ? error : paramErr;
  *count = item->kind == Kind::count ? item->count : static_cast<uint32_t>(item->integer);
  return noErr;
}

OSErr getFloat(PIReadDescriptor token, double* value) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::floating, Kind::unitFloat, &error);
  if (item == nullptr || value == nullptr) return item == nullptr ? error : paramErr;
  *value = item->number;
  return noErr;
}

OSErr getUnitFloat(PIReadDescriptor token, uint32_t* unit, double* value) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::unitFloat, Kind::floating, &error);
  if (item == nullptr || value == nullptr) return item == nullptr ? error : paramErr;
  if (unit != nullptr) *unit = item->unit;
  *value = item->number;
  return noErr;
}

// Pins to whichever bounds are given.
void pin(const double* min, const double* max, double* value) {
  if (min != nullptr && *value < *min) *value = *min;
  if (max != nullptr && *value > *max) *value = *max;
}

OSErr getPinnedFloat(PIReadDescriptor token, const double* min, const double* max, double* value) noexcept {
  const OSErr error = getFloat(token, value);
  if (error == noErr) pin(min, max, value);
  return error;
}

OSErr getPinnedUnitFloat(PIReadDescriptor token, const double* min, const double* max, uint32_t* unit,
                         double* value) noexcept {
  const OSErr error = getUnitFloat(token, unit, value);
  if (error == noErr) pin(min, max, value);
  return error;
}

OSErr getBoolean(PIReadDescriptor token, Boolean* value) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::boolean, Kind::boolean, &error);
  if (item == nullptr || value == nullptr) return item == nullptr ? error : paramErr;
  *value = static_cast<Boolean>(item->integer);
  return noErr;
}

// A new handle with the value's bytes; the plug-in disposes of it.
OSErr getBytes(PIReadDescriptor token, Kind a, Kind b, Handle* out) noexcept {
  OSErr error;
  const Item* item = currentOf(token, a, b, &error);
  if (item == nullptr || out == nullptr) return item == nullptr ? error : paramErr;
  Handle made = newHandleWith(item->bytes);
  if (made == nullptr) return memFullErr;
  *out = made;
  return noErr;
}

OSErr getText(PIReadDescriptor token, Handle* text) noexcept { return getBytes(token, Kind::text, Kind::string, text); }

OSErr getAlias(PIReadDescriptor token, Handle* alias) noexcept {
  return getBytes(token, Kind::alias, Kind::alias, alias);
}

OSErr getEnumerated(PIReadDescriptor token, uint32_t* value) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::enumerated, Kind::enumerated, &error);
  if (item == nullptr || value == nullptr) return item == nullptr ? error : paramErr;
  *value = item->value;
  return noErr;
}

OSErr getClass(PIReadDescriptor token, DescType* type) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::classType, Kind::scopedClass, &error);
  if (item == nullptr || type == nullptr) return item == nullptr ? error : paramErr;
  *type = item->type;
  return noErr;
}

OSErr getSimpleReference(PIReadDescriptor token, PIDescriptorSimpleReference* reference) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::reference, Kind::reference, &error);
  if (item == nullptr || reference == nullptr) return item == nullptr ? error : paramErr;
  std::memcpy(reference, item->bytes.data(), sizeof *reference);  // the format holds exactly this size
  return noErr;
}

OSErr getObject(PIReadDescriptor token, DescType* type, PIDescriptorHandle* object) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::object, Kind::scopedObject, &error);
  if (item == nullptr || object == nullptr) return item == nullptr ? error : paramErr;
  Handle made = newHandleWith(item->bytes);
  if (made == nullptr) return memFullErr;
  if (type != nullptr) *type = item->type;
  *object = made;
  return noErr;
}

// A Pascal string of at most 255 characters, from a string or a text value.
OSErr getString(PIReadDescriptor token, unsigned char* string255) noexcept {
  OSErr error;
  const Item* item = currentOf(token, Kind::string, Kind::text, &error);
  if (item == nullptr || string255 == nullptr) return item == nullptr ? error : paramErr;
  const size_t length = std::min<size_t>(item->bytes.size(), suites::descriptorformat::maxStringCharacters);
  string255[0] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(string255 + 1, item->bytes.data(), length);
  return noErr;
}

}  // namespace

const ReadDescriptorProcs readDescriptorProcs = {
    0,   // readDescriptorProcsVersion
    18,  // numReadDescriptorProcs
    openRead,   closeRead, getKey,    getInteger,       getFloat,       getUnitFloat,
    getBoolean, getText,   getAlias,  getEnumerated,    getClass,       getSimpleReference,
    getObject,  getCount,  getString, getPinnedInteger, getPinnedFloat, getPinnedUnitFloat,
};

const WriteDescriptorProcs writeDescriptorProcs = {
    0,   // writeDescriptorProcsVersion
    16,  // numWriteDescriptorProcs
    openWrite, closeWrite, putInteger,     putFloat,        putUnitFloat,       putBoolean,
    putText,   putAlias,   putEnumerated,  putClass,        putSimpleReference, putObject,
    putCount,  putString,  putScopedClass, putScopedObject,
};

}  // namespace suites

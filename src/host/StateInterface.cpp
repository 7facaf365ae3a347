// The C interface to saved states: a StateDocument behind an opaque handle. Every function is a
// barrier: nothing thrown inside reaches the caller.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "filterhost/filterhost_c.h"
#include "host/ExceptionBarrier.h"
#include "host/portable/PresetJson.h"
#include "host/portable/StateDocument.h"

// Lets C callers open, build, edit and save a filter's saved state. A handle comes from a saved
// blob, a preset text or a name and path; the calls on it read or change its one document, and
// filterhost_state_close ends it. Parameters form a tree: levelOf turns a path of keys into one
// level's list, firstOf finds a key there, and describe and itemOf convert between stored items
// and the C value struct. Both conversions cast the type number directly, so the build must stop
// when the two sets of numbers differ.
static_assert(FILTERHOST_VALUE_INTEGER == static_cast<int>(suites::descriptorformat::Kind::integer) &&
                  FILTERHOST_VALUE_FLOAT == static_cast<int>(suites::descriptorformat::Kind::floating) &&
                  FILTERHOST_VALUE_UNIT_FLOAT == static_cast<int>(suites::descriptorformat::Kind::unitFloat) &&
                  FILTERHOST_VALUE_BOOLEAN == static_cast<int>(suites::descriptorformat::Kind::boolean) &&
                  FILTERHOST_VALUE_TEXT == static_cast<int>(suites::descriptorformat::Kind::text) &&
                  FILTERHOST_VALUE_ALIAS == static_cast<int>(suites::descriptorformat::Kind::alias) &&
                  FILTERHOST_VALUE_ENUMERATED == static_cast<int>(suites::descriptorformat::Kind::enumerated) &&
                  FILTERHOST_VALUE_CLASS == static_cast<int>(suites::descriptorformat::Kind::classType) &&
                  FILTERHOST_VALUE_OBJECT == static_cast<int>(suites::descriptorformat::Kind::object) &&
                  FILTERHOST_VALUE_COUNT == static_cast<int>(suites::descriptorformat::Kind::count) &&
                  FILTERHOST_VALUE_STRING == static_cast<int>(suites::descriptorformat::Kind::string) &&
                  FILTERHOST_VALUE_REFERENCE == static_cast<int>(suites::descriptorformat::Kind::reference) &&
                  FILTERHOST_VALUE_SCOPED_CLASS == static_cast<int>(suites::descriptorformat::Kind::scopedClass) &&
                  FILTERHOST_VALUE_SCOPED_OBJECT == static_cast<int>(suites::descriptorformat::Kind::scopedObject),
              "the value types are the descriptor format's kinds");

// The caller owns each handle it is given and must close it once; pointers that the reading calls
// return lead into this document and end with it.
struct filterhost_state {
  host::statedocument::StateDocument document;
};

namespace {

using host::statedocument::Parameter;
using suites::descriptorformat::Item;
using suites::descriptorformat::Kind;

void tell(char* why, int whySize, const std::string& text) {
  // A size of 0 must stop here, since the subtraction below would wrap round to a huge length.
  if (why == nullptr || whySize <= 0) return;
  // Cuts the text to leave room for the zero byte: with whySize 8, "memory ran out" becomes
  // "memory " and its terminator.
  const size_t length = std::min(text.size(), static_cast<size_t>(whySize) - 1);
  std::memcpy(why, text.data(), length);
  why[length] = 0;
}

// The phrases have the blob as their subject, "it" or "its", so a caller can set them into a
// sentence of its own. Faults that mean the same to a user share one phrase, and a value outside
// the cases gets the general one at the end.
const char* reasonFor(host::stateblob::BlobFault fault) {
  switch (fault) {
    case host::stateblob::BlobFault::totalSizeOutOfRange: return "its size field does not match its length";
    case host::stateblob::BlobFault::parameterLength: return "its parameter block runs past the end";
    case host::stateblob::BlobFault::pathLength: return "its module path is damaged";
    case host::stateblob::BlobFault::nameLength:
    case host::stateblob::BlobFault::nameUnterminated: return "its filter name is damaged";
    case host::stateblob::BlobFault::sizeMismatch: return "it does not end where its fields say";
    case host::stateblob::BlobFault::extensionTag: return "unknown bytes follow its fields";
    case host::stateblob::BlobFault::extensionVersion: return "its scripting parameters are of a later version";
    case host::stateblob::BlobFault::extensionLength:
    case host::stateblob::BlobFault::descriptorMalformed: return "its scripting parameters are damaged";
    case host::stateblob::BlobFault::parameterKind:
      return "its parameter block is of a kind this version does not know";
    case host::stateblob::BlobFault::none: break;
  }
  return "it is damaged";
}

// The limit counts the zero byte: with a limit of 4, "abc" passes and "abcd" does not. Null and
// empty texts are refused too.
bool validText(const char* text, size_t limit) { return text != nullptr && text[0] != 0 && std::strlen(text) < limit; }

// The parameters at path, or null.
std::vector<Parameter>* levelOf(const filterhost_state* state, const unsigned int* path, int depth) {
  // Depth 0 needs no path, so null is accepted there; a negative depth must be refused before it
  // is cast to an unsigned length.
  if (state == nullptr || depth < 0 || (depth > 0 && path == nullptr)) return nullptr;
  // Reading and changing calls share this lookup, so the const is cast away here; callers holding
  // a const handle must only read through the result.
  auto& document = const_cast<filterhost_state*>(state)->document;
  return host::statedocument::parametersAt(document, std::span(path, static_cast<size_t>(depth)));
}

// Where a level holds a key twice, the first one wins, and the later one is reached only by index.
// The pointer leads into the vector, so adding to or erasing from the level can make it invalid.
Parameter* firstOf(std::vector<Parameter>& level, unsigned int key) {
  for (Parameter& parameter : level)
    if (parameter.item.key == key) return &parameter;
  return nullptr;
}

void describe(const Parameter& parameter, filterhost_value* value) {
  // The struct is cleared first, so fields that the item's kind does not use read as zero.
  const Item& item = parameter.item;
  *value = filterhost_value{};
  value->type = static_cast<int>(item.kind);
  switch (item.kind) {
    case Kind::integer:
    case Kind::boolean: value->integer = item.integer; break;
    case Kind::count: value->count = item.count; break;
    // A unit float carries a unit and a number, so it sets the unit and falls through to share the
    // number with the plain float.
    case Kind::unitFloat: value->unit = item.unit; [[fallthrough]];
    case Kind::floating: value->number = item.number; break;
    case Kind::enumerated:
      value->code = item.type;
      value->enum_value = item.value;
      break;
    case Kind::classType:
    case Kind::scopedClass:
    case Kind::object:
    case Kind::scopedObject: value->code = item.type; break;
    case Kind::text:
    case Kind::string:
    case Kind::alias:
    case Kind::reference:
      // These bytes are lent, not copied: they hold only until the item is replaced or removed or
      // the handle is closed. The length field marks their end, not a zero byte.
      value->bytes = reinterpret_cast<const unsigned char*>(item.bytes.data());
      value->length = static_cast<int>(item.bytes.size());
      break;
  }
}

// The item a value describes, within its type's limits.
bool itemOf(const filterhost_value& value, unsigned int key, Item* item) {
  // Checked before the cast, so that numbers such as 0 or 15 never become a Kind.
  if (value.type < 1 || value.type > 14) return false;
  *item = Item{};
  item->key = key;
  item->kind = static_cast<Kind>(value.type);
  switch (item->kind) {
    case Kind::integer: item->integer = value.integer; return true;
    case Kind::boolean:
      // The C struct carries booleans in its integer field, so 2 or -1 could arrive here; only 0
      // and 1 are accepted.
      if (value.integer != 0 && value.integer != 1) return false;
      item->integer = value.integer;
      return true;
    case Kind::count: item->count = value.count; return true;
    case Kind::unitFloat: item->unit = value.unit; [[fallthrough]];
    case Kind::floating: item->number = value.number; return true;
    case Kind::enumerated:
      item->type = value.code;
      item->value = value.enum_value;
      return true;
    case Kind::classType:
    case Kind::scopedClass:
    case Kind::object:
    case Kind::scopedObject: item->type = value.code; return true;
    case Kind::text:
    case Kind::string:
    case Kind::alias:
    case Kind::reference: {
      // Null bytes are accepted with length 0, which stores an empty value.
      if (value.length < 0 || (value.length > 0 && value.bytes == nullptr)) return false;
      const auto length = static_cast<size_t>(value.length);
      // The general limit holds for the four byte kinds; the next two lines narrow it for strings
      // and demand one exact length for references. All of this comes before the copy, so an
      // oversized value allocates nothing.
      if (length > suites::descriptorformat::maxValueBytes) return false;
      if (item->kind == Kind::string && length > suites::descriptorformat::maxStringCharacters) return false;
      if (item->kind == Kind::reference && length != suites::descriptorformat::referenceBytes) return false;
      const auto* bytes = reinterpret_cast<const std::byte*>(value.bytes);
      // Copies the bytes, so the caller may free its buffer once the call returns.
      item->bytes.assign(bytes, bytes + length);
      return true;
    }
  }
  return false;
}

// The barrier of the calls that answer with a code and hold no host object to report on.
template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return caughtOutOfMemory() ? FILTERHOST_OUT_OF_MEMORY : FILTERHOST_REFUSED_ARGUMENT;
  }
}

}  // namespace

filterhost_state* filterhost_state_open(const unsigned char* blob, int size, char* why, int whySize) {
  try {
    // The size field takes four bytes, so anything shorter cannot even be checked against its own
    // length.
    if (blob == nullptr || size < 4) {
      tell(why, whySize, "it is shorter than its size field");
      return nullptr;
    }
    // Held by a unique_ptr, so the early return on a fault, or an exception while reading, frees
    // the half-filled document.
    auto state = std::make_unique<filterhost_state>();
    const auto fault =
        host::statedocument::readDocument(std::as_bytes(std::span(blob, static_cast<size_t>(size))), &state->document);
    if (fault != host::stateblob::BlobFault::none) {
      tell(why, whySize, reasonFor(fault));
      return nullptr;
    }
    // From here the caller owns the state.
    return state.release();
  } catch (...) {
    tell(why, whySize, "memory ran out");
    return nullptr;
  }
}

filterhost_state* filterhost_state_create(const char* filterName, const char* modulePath) {
  try {
    if (!validText(filterName, host::stateblob::maxNameLength) ||
        !validText(modulePath, host::stateblob::maxPathLength))
      return nullptr;
    auto state = new filterhost_state;
    state->document.filterName = filterName;
    state->document.modulePath = modulePath;
    return state;
  } catch (...) {
    return nullptr;
  }
}

filterhost_state* filterhost_state_from_preset(const char* json, int length, char* why, int whySize) {
  try {
    if (json == nullptr || length < 0) {
      tell(why, whySize, "no text");
      return nullptr;
    }
    auto state = std::make_unique<filterhost_state>();
    host::presetjson::PresetError error;
    if (!host::presetjson::readPreset(std::string_view(json, static_cast<size_t>(length)), &state->document, &error)) {
      tell(why, whySize, std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message);
      return nullptr;
    }
    return state.release();
  } catch (...) {
    tell(why, whySize, "memory ran out");
    return nullptr;
  }
}

void filterhost_state_close(filterhost_state* state) { delete state; }

int filterhost_state_write(const filterhost_state* state, unsigned char** blob, int* size) {
  return guarded([&] {
    // The outputs are cleared before any check, so a refused call leaves null and 0 in those
    // given, not leftovers that the caller might free.
    if (blob != nullptr) *blob = nullptr;
    if (size != nullptr) *size = 0;
    if (state == nullptr || blob == nullptr || size == nullptr) return FILTERHOST_REFUSED_ARGUMENT;
    int32_t written = 0;
    *blob = host::statedocument::writeDocument(state->document, &written);
    *size = written;
    return *blob != nullptr ? FILTERHOST_OK : FILTERHOST_REFUSED_ARGUMENT;
  });
}

int filterhost_state_to_preset(const filterhost_state* state, char** json) {
  return guarded([&] {
    if (json != nullptr) *json = nullptr;
    if (state == nullptr || json == nullptr) return FILTERHOST_REFUSED_ARGUMENT;
    const std::string text = host::presetjson::writePreset(state->document);
    // The text is handed over in malloc memory because filterhost_state_free_text gives it back
    // with free; the extra byte holds the terminator, which the copy below includes.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return FILTERHOST_OUT_OF_MEMORY;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *json = copy;
    return FILTERHOST_OK;
  });
}

void filterhost_state_free_text(char* text) { std::free(text); }

// The pointer leads into the state's own string: it holds until the filter is set again or the
// state is closed, and must not be freed. A null state gives an empty string, never null.
const char* filterhost_state_filter_name(const filterhost_state* state) {
  return state != nullptr ? state->document.filterName.c_str() : "";
}

const char* filterhost_state_module_path(const filterhost_state* state) {
  return state != nullptr ? state->document.modulePath.c_str() : "";
}

int filterhost_state_set_filter(filterhost_state* state, const char* filterName, const char* modulePath) {
  return guarded([&] {
    // Both texts are checked before either is stored, so a bad path does not leave a new name
    // beside the old path.
    if (state == nullptr || !validText(filterName, host::stateblob::maxNameLength) ||
        !validText(modulePath, host::stateblob::maxPathLength))
      return FILTERHOST_REFUSED_ARGUMENT;
    state->document.filterName = filterName;
    state->document.modulePath = modulePath;
    return FILTERHOST_OK;
  });
}

// Lends the block without copying it; replacing the block or closing the state ends the loan. The
// result 0 stands for a null state as well as for an empty block, and bytes may be null when only
// the size is wanted.
int filterhost_state_block(const filterhost_state* state, const unsigned char** bytes) {
  if (bytes != nullptr) *bytes = nullptr;
  if (state == nullptr) return 0;
  if (bytes != nullptr) *bytes = reinterpret_cast<const unsigned char*>(state->document.block.data());
  return static_cast<int>(state->document.block.size());
}

int filterhost_state_set_block(filterhost_state* state, const unsigned char* bytes, int size) {
  return guarded([&] {
    // Size 0 with null bytes is accepted and empties the block.
    if (state == nullptr || size < 0 || size > host::stateblob::maxParameterLength || (size > 0 && bytes == nullptr))
      return FILTERHOST_REFUSED_ARGUMENT;
    const auto* raw = reinterpret_cast<const std::byte*>(bytes);
    state->document.block.assign(raw, raw + size);
    return FILTERHOST_OK;
  });
}

int filterhost_state_key_count(const filterhost_state* state, const unsigned int* path, int depth) {
  const auto* level = levelOf(state, path, depth);
  // A level that does not exist gives -1, which tells it from an empty one, which gives 0.
  return level != nullptr ? static_cast<int>(level->size()) : -1;
}

int filterhost_state_key_at(const filterhost_state* state, const unsigned int* path, int depth, int index,
                            unsigned int* key, filterhost_value* value) {
  auto* level = levelOf(state, path, depth);
  // The sign is tested first, because a negative index cast to size_t would become a huge number.
  if (level == nullptr || index < 0 || static_cast<size_t>(index) >= level->size()) return FILTERHOST_NOT_FOUND;
  const Parameter& parameter = (*level)[static_cast<size_t>(index)];
  if (key != nullptr) *key = parameter.item.key;
  if (value != nullptr) describe(parameter, value);
  return FILTERHOST_OK;
}

int filterhost_state_get(const filterhost_state* state, const unsigned int* path, int depth, unsigned int key,
                         filterhost_value* value) {
  auto* level = levelOf(state, path, depth);
  const Parameter* parameter = level != nullptr ? firstOf(*level, key) : nullptr;
  if (parameter == nullptr) return FILTERHOST_NOT_FOUND;
  // With a null value the call only tells whether the key is there.
  if (value != nullptr) describe(*parameter, value);
  return FILTERHOST_OK;
}

int filterhost_state_set(filterhost_state* state, const unsigned int* path, int depth, unsigned int key,
                         const filterhost_value* value) {
  return guarded([&] {
    if (value == nullptr) return FILTERHOST_REFUSED_ARGUMENT;
    auto* level = levelOf(state, path, depth);
    if (level == nullptr) return FILTERHOST_NOT_FOUND;
    Item item;
    // Converted into a local item first, so a refused value leaves the document untouched even
    // where itemOf had begun to fill it.
    if (!itemOf(*value, key, &item)) return FILTERHOST_REFUSED_ARGUMENT;
    // The members of an object at depth d lie at d + 1, so at maxDepth itself no object may be
    // added, while plain values still may.
    if (host::statedocument::isObject(item.kind) && depth >= suites::descriptorformat::maxDepth)
      return FILTERHOST_REFUSED_ARGUMENT;
    Parameter* existing = firstOf(*level, key);
    if (existing == nullptr) {
      // The limit counts one level's items and applies only to a new key; replacing a value in a
      // full level still works.
      if (level->size() >= suites::descriptorformat::maxItems) return FILTERHOST_REFUSED_ARGUMENT;
      level->push_back(Parameter{std::move(item), {}});
    } else {
      // Must be worked out before the move below overwrites the old kind. An object set over one
      // of the same kind keeps its members and takes the new class code; an object replaced by an
      // integer, or by an object of another kind, loses them.
      const bool keepMembers = host::statedocument::isObject(item.kind) && existing->item.kind == item.kind;
      existing->item = std::move(item);
      if (!keepMembers) existing->members.clear();
    }
    // Set for a change at any depth, as even one nested value means that the document has
    // parameters.
    state->document.hasParameters = true;
    return FILTERHOST_OK;
  });
}

int filterhost_state_remove(filterhost_state* state, const unsigned int* path, int depth, unsigned int key) {
  auto* level = levelOf(state, path, depth);
  if (level == nullptr) return FILTERHOST_NOT_FOUND;
  for (auto at = level->begin(); at != level->end(); ++at) {
    if (at->item.key == key) {
      // Takes the item's members with it and only the first match, so a second item with the same
      // key stays. The loop must end here, since erase makes the iterator invalid.
      level->erase(at);
      return FILTERHOST_OK;
    }
  }
  return FILTERHOST_NOT_FOUND;
}

int filterhost_state_has_parameters(const filterhost_state* state) {
  return state != nullptr && state->document.hasParameters ? 1 : 0;
}

// No size is passed, so the caller's buffer must have room for the whole text of the code and its
// zero byte.
void filterhost_code_to_text(unsigned int code, char* text) {
  if (text == nullptr) return;
  const std::string written = host::statedocument::codeText(code);
  std::memcpy(text, written.c_str(), written.size() + 1);
}

int filterhost_code_from_text(const char* text, unsigned int* code) {
  if (text == nullptr || code == nullptr) return 0;
  const auto parsed = host::statedocument::parseCode(text);
  // On a text that does not parse, the caller's code keeps its old value.
  if (!parsed) return 0;
  *code = *parsed;
  return 1;
}

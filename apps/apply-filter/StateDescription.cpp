// What a saved state holds, as text for a person or as JSON for a script: the filter, its
// module, the size of its block, and every scripting parameter with its key, type and value.
#include "StateDescription.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "suites/DescriptorFormat.h"

namespace {

using descriptorformat::Descriptor;
using descriptorformat::Item;
using descriptorformat::Kind;

// A JSON string; bytes outside ASCII are taken as Latin-1, the plug-ins' own text encoding.
std::string quoted(std::span<const std::byte> bytes) {
  std::string out = "\"";
  for (std::byte raw : bytes) {
    const auto c = static_cast<unsigned char>(raw);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    }
  }
  return out + "\"";
}

// Goes by the string's size, so a zero byte inside the text is escaped rather than ending it.
std::string quoted(const std::string& text) {
  return quoted(std::as_bytes(std::span(text.data(), text.size())));
}

// A four-character code as a JSON string; it goes through quoted because a code may contain quotes
// or unprintable bytes.
std::string code(uint32_t value) { return quoted(descriptorformat::fourCharacters(value)); }

// JSON has no infinity or NaN, so these become null. Seventeen significant digits are enough to
// read back the same double, at the price of output such as 0.10000000000000001 for 0.1.
std::string number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Two lowercase digits per byte, in quotes: the bytes 0A FF give "0aff", and no bytes give an
// empty string.
std::string hex(const std::vector<std::byte>& bytes) {
  std::string text = "\"";
  for (std::byte b : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(b));
    text += pair;
  }
  return text + "\"";
}

// Declared ahead because valueJson and itemsJson call each other for nested objects.
std::string itemsJson(const Descriptor& descriptor, const std::string& indent);

// The value of one item as JSON; objects nest their own key list.
std::string valueJson(const Item& item, const std::string& indent) {
  switch (item.kind) {
    case Kind::integer: return std::to_string(item.integer);
    case Kind::count: return std::to_string(item.count);
    // A boolean has no field of its own: it is kept in integer, and anything but zero is true.
    case Kind::boolean: return item.integer != 0 ? "true" : "false";
    case Kind::floating: return number(item.number);
    case Kind::unitFloat: return "{\"unit\": " + code(item.unit) + ", \"value\": " + number(item.number) + "}";
    case Kind::text:
    case Kind::string: return quoted(item.bytes);
    case Kind::alias:
    case Kind::reference: return hex(item.bytes);
    case Kind::enumerated: return "{\"type\": " + code(item.type) + ", \"value\": " + code(item.value) + "}";
    case Kind::classType:
    case Kind::scopedClass: return code(item.type);
    case Kind::object:
    case Kind::scopedObject: {
      // A nested object is stored as undecoded bytes and decoded only here. If that fails, its key
      // list is written as empty, which keeps the JSON well formed.
      const auto nested = descriptorformat::decode(item.bytes);  // checked when the blob was read
      return "{\"class\": " + code(item.type) + ", \"keys\": " +
             (nested ? itemsJson(*nested, indent + "  ") : std::string("[]")) + "}";
    }
  }
  return "null";
}

// The indent is that of the line holding the opening bracket; the bracket itself gets none, as it
// follows a key on that line. Items go two spaces deeper, and the closing bracket returns to the
// indent.
std::string itemsJson(const Descriptor& descriptor, const std::string& indent) {
  if (descriptor.items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < descriptor.items.size(); ++i) {
    const Item& item = descriptor.items[i];
    out += indent + "  {\"key\": " + code(item.key) + ", \"type\": " +
           code(descriptorformat::typeCode(item.kind)) + ", \"value\": " + valueJson(item, indent + "  ") + "}";
    // JSON allows no comma after the last item.
    out += i + 1 < descriptor.items.size() ? ",\n" : "\n";
  }
  return out + indent + "]";
}

// Appends to out and calls itself for nested objects, four spaces deeper each time. Other values
// are printed by valueJson, so strings appear quoted and escaped in the text form too.
void itemsText(const Descriptor& descriptor, const std::string& indent, std::string& out) {
  for (const Item& item : descriptor.items) {
    out += indent + descriptorformat::fourCharacters(item.key) + "  " +
           descriptorformat::fourCharacters(descriptorformat::typeCode(item.kind)) + "  ";
    if (item.kind == Kind::object || item.kind == Kind::scopedObject) {
      out += "object of class " + descriptorformat::fourCharacters(item.type) + "\n";
      if (const auto nested = descriptorformat::decode(item.bytes)) itemsText(*nested, indent + "    ", out);
    } else {
      out += valueJson(item, indent) + "\n";
    }
  }
}

// Empty both when the state has no descriptor and when its bytes do not decode; the callers show
// the two cases alike.
std::optional<Descriptor> descriptorOf(const SavedState& state) {
  if (!state.hasDescriptor) return std::nullopt;
  return descriptorformat::decode(std::as_bytes(std::span(state.descriptor)));
}

}  // namespace

// The key count covers the top level only; keys inside nested objects are listed but not counted.
std::string describeState(const SavedState& state) {
  std::string out = "filter:      " + state.filterName + "\n";
  out += "module:      " + state.modulePath + "\n";
  out += "block:       " + std::to_string(state.blockSize) + " bytes\n";
  const auto descriptor = descriptorOf(state);
  if (!descriptor) return out + "descriptor:  none\n";
  out += "descriptor:  " + std::to_string(descriptor->items.size()) + " keys\n";
  itemsText(*descriptor, "  ", out);
  return out;
}

// An absent descriptor is written as null and one without keys as [], so a script can tell them
// apart. The order of the keys is fixed by the code.
std::string describeStateJson(const SavedState& state) {
  std::string out = "{\n";
  out += "  \"filter\": " + quoted(state.filterName) + ",\n";
  out += "  \"module\": " + quoted(state.modulePath) + ",\n";
  out += "  \"blockSize\": " + std::to_string(state.blockSize) + ",\n";
  out += "  \"savedInstanceId\": " + std::to_string(state.savedInstanceId) + ",\n";
  const auto descriptor = descriptorOf(state);
  out += "  \"descriptor\": " + (descriptor ? itemsJson(*descriptor, "  ") : std::string("null")) + "\n";
  return out + "}\n";
}

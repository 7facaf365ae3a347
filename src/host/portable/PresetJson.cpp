// The preset format's writer (through nlohmann-json, in the members' fixed order) and its strict
// reader: the text goes through the library's SAX parser into a tree that remembers where each
// value began, so that a refusal names its line and column.
#include "host/portable/PresetJson.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/portable/Utf8Text.h"

namespace host::presetjson {
namespace {

using host::statedocument::Parameter;
using host::statedocument::StateDocument;
using nlohmann::ordered_json;
using suites::descriptorformat::Kind;

// Pairs a descriptor kind with the word a preset gives it in "type".
struct TypeName {
  Kind kind;
  const char* name;
};
// Read in both directions: nameOf looks up the word when writing, entryOf looks up the kind when
// reading. Changing a word here makes the reader refuse presets written with the old one.
constexpr TypeName typeNames[] = {
    {Kind::integer, "integer"}, {Kind::count, "count"},
    {Kind::floating, "float"},  {Kind::unitFloat, "unitFloat"},
    {Kind::boolean, "boolean"}, {Kind::text, "text"},
    {Kind::string, "string"},   {Kind::enumerated, "enumerated"},
    {Kind::classType, "class"}, {Kind::scopedClass, "scopedClass"},
    {Kind::object, "object"},   {Kind::scopedObject, "scopedObject"},
    {Kind::alias, "alias"},     {Kind::reference, "reference"},
};

const char* nameOf(Kind kind) {
  for (const TypeName& type : typeNames)
    if (type.kind == kind) return type.name;
  // A kind missing from the table is written as "?", which entryOf would refuse on the way back
  // in.
  return "?";
}

// ---- base64 (standard alphabet, padded) ----

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into a 24-bit group and cuts it into four 6-bit indexes. The single byte 0x4D
// gives the group 0x4D0000, so the indexes are 19 and 16 and the text is "TQ==".
std::string base64(std::span<const std::byte> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    uint32_t group = std::to_integer<uint32_t>(bytes[i]) << 16;
    if (left > 1) group |= std::to_integer<uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= std::to_integer<uint32_t>(bytes[i + 2]);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += left > 1 ? alphabet[group >> 6 & 63] : '=';
    out += left > 2 ? alphabet[group & 63] : '=';
  }
  return out;
}

// The inverse of base64(). Gives nothing when the length is not a multiple of four, when a
// character is outside the alphabet (white space included) or when padding is misplaced. Empty
// text gives an empty vector, not a refusal.
std::optional<std::vector<std::byte>> fromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::byte> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Padding counts only in the third and fourth places of the last group. Any other '=' falls
      // through to the alphabet search, which does not find it.
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++padding;
        group <<= 6;
        continue;
      }
      // strchr would match a zero character with the alphabet's own terminator and yield index 64,
      // so zero is ruled out first.
      const char* at = c == 0 ? nullptr : std::strchr(alphabet, c);
      // Once a '=' was seen, only another may follow: "TQ=A" is refused at the A.
      if (at == nullptr || padding > 0) return std::nullopt;
      group = group << 6 | static_cast<uint32_t>(at - alphabet);
    }
    // Each padding character drops one byte from the end of the group: "TQ==" gives the group
    // 0x4D0000 and only the byte 0x4D.
    out.push_back(static_cast<std::byte>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::byte>(group >> 8 & 255));
    if (padding < 1) out.push_back(static_cast<std::byte>(group & 255));
  }
  return out;
}

// ---- writing ----

std::string_view viewOf(const std::vector<std::byte>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// JSON has no way to write NaN or the infinities as numbers, so they go out as strings, which
// numberOf turns back into the same values.
ordered_json numberJson(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

// Declared ahead because entryJson and entriesJson call each other for nested objects.
ordered_json entriesJson(const std::vector<Parameter>& parameters);

// Writes one parameter with the members its kind needs. Each case must give exactly the members
// that entryOf takes for that kind, because the reader refuses missing and unknown ones alike.
ordered_json entryJson(const Parameter& parameter) {
  const suites::descriptorformat::Item& item = parameter.item;
  ordered_json entry;
  entry["key"] = host::statedocument::codeText(item.key);
  entry["type"] = nameOf(item.kind);
  switch (item.kind) {
    case Kind::integer: entry["value"] = item.integer; break;
    case Kind::count: entry["value"] = item.count; break;
    // A boolean lives in the integer field. Any value but 0 is written as true and is read back as
    // 1.
    case Kind::boolean: entry["value"] = item.integer != 0; break;
    case Kind::floating: entry["value"] = numberJson(item.number); break;
    case Kind::unitFloat:
      entry["unit"] = host::statedocument::codeText(item.unit);
      entry["value"] = numberJson(item.number);
      break;
    case Kind::text:
    case Kind::string:
      // Bytes that are not UTF-8 cannot be held by a JSON string without loss, so they go out as
      // base64 under "bytes" instead of "value".
      if (support::utf8::isWellFormed(viewOf(item.bytes)))
        entry["value"] = viewOf(item.bytes);
      else
        entry["bytes"] = base64(item.bytes);
      break;
    case Kind::enumerated:
      entry["enum"] = host::statedocument::codeText(item.type);
      entry["value"] = host::statedocument::codeText(item.value);
      break;
    case Kind::classType:
    case Kind::scopedClass: entry["value"] = host::statedocument::codeText(item.type); break;
    case Kind::object:
    case Kind::scopedObject:
      entry["class"] = host::statedocument::codeText(item.type);
      entry["value"] = entriesJson(parameter.members);
      break;
    case Kind::alias:
    case Kind::reference: entry["value"] = base64(item.bytes); break;
  }
  return entry;
}

ordered_json entriesJson(const std::vector<Parameter>& parameters) {
  // Starting from an explicit array makes an empty list come out as []. A default-made value would
  // be null, which entriesOf refuses.
  ordered_json entries = ordered_json::array();
  for (const Parameter& parameter : parameters) entries.push_back(entryJson(parameter));
  return entries;
}

// Cuts at the last slash of either direction. A path without one is returned whole, and one that
// ends in a slash gives an empty name.
std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- reading: a tree with positions ----

struct Position {
  // Lines and columns both count from 1, and a column counts characters, not bytes.
  int line = 1;
  int column = 1;
};

// One JSON value and the place where it begins. Only the fields that belong to its type are
// filled; the others keep their initial values.
struct Node {
  enum class Type { null, boolean, integer, unsignedInteger, floating, string, array, object };
  Type type = Type::null;
  Position at;
  bool boolean = false;
  int64_t integer = 0;
  // Used only for numbers above INT64_MAX; smaller ones without a sign are kept in integer.
  uint64_t unsignedInteger = 0;
  double floating = 0;
  std::string string;
  std::vector<Node> items;
  // An object's members: names, values and where each name begins, index for index.
  std::vector<std::string> memberNames;
  std::vector<Node> memberValues;
  std::vector<Position> keyPositions;
};

// Thrown while the finished tree is checked and caught in readPreset. TreeBuilder does not throw
// it: it records its refusal and stops the parser by returning false.
struct Refusal {
  PresetError error;
};

// Being noreturn lets functions such as wholeNumberOf and numberOf end in a call to it, with no
// value to return after it.
[[noreturn]] void refuse(Position at, std::string message) { throw Refusal{{at.line, at.column, std::move(message)}}; }

// An iterator over the text that publishes how far the parser has read.
struct TrackingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* at = nullptr;
  // Points at the one cursor variable in readPreset. Copies the parser makes of the iterator
  // therefore still report to the same place.
  const char** cursor = nullptr;
  reference operator*() const { return *at; }
  TrackingIterator& operator++() {
    *cursor = ++at;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at == other.at; }
  bool operator!=(const TrackingIterator& other) const { return at != other.at; }
};

// Bounds the arrays and objects open at once, and with them the recursion when a tree of Nodes is
// destroyed. Descriptor objects 8 deep need only 19 levels: the preset, then an array and an entry
// for each of 9 depths.
constexpr size_t maxJsonDepth = 64;

// Builds the tree. A token begins at the first byte after the last event's end that is not
// white space, a comma or a colon (the parser reads one byte past a number, never past more).
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The cursor must be the one the iterators given to the parser advance, and the text must
  // outlive the builder, which keeps only a view of it.
  TreeBuilder(std::string_view text, const char** cursor) : text_(text), cursor_(cursor) {}

  // Complete only when the parser has reported success; after a refusal it holds whatever was
  // built so far.
  Node root;

  bool null() override { return value(Node::Type::null); }
  bool boolean(bool v) override {
    Node* node = place(Node::Type::boolean);
    if (node) node->boolean = v;
    return node != nullptr;
  }
  bool number_integer(number_integer_t v) override {
    Node* node = place(Node::Type::integer);
    if (node) node->integer = v;
    return node != nullptr;
  }
  bool number_unsigned(number_unsigned_t v) override {
    // The parser gives every number without a sign as unsigned; those that fit are integers.
    if (v <= static_cast<uint64_t>(INT64_MAX)) return number_integer(static_cast<int64_t>(v));
    Node* node = place(Node::Type::unsignedInteger);
    if (node) node->unsignedInteger = v;
    return node != nullptr;
  }
  // Numbers with a fraction or an exponent arrive here, and so do whole numbers too large for 64
  // bits. wholeNumberOf refuses all of these, even 3.0.
  bool number_float(number_float_t v, const string_t&) override {
    Node* node = place(Node::Type::floating);
    if (node) node->floating = v;
    return node != nullptr;
  }
  bool string(string_t& v) override {
    Node* node = place(Node::Type::string);
    if (node) node->string = std::move(v);
    return node != nullptr;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Node::Type::object); }
  // Refuses a repeated name at its second appearance, where the library's own tree would accept it
  // silently. The search is linear over the names the object has so far.
  bool key(string_t& name) override {
    const Position at = tokenStart();
    Node& object = *stack_.back();
    for (const std::string& member : object.memberNames)
      if (member == name) return fail(at, "member \"" + name + "\" is given twice");
    object.memberNames.push_back(std::move(name));
    // The value's slot is added before the value is known; the next event, through place(), fills
    // the last slot. This keeps the three vectors the same length.
    object.memberValues.emplace_back();
    object.keyPositions.push_back(at);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Type::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // "[json.exception.parse_error.101] parse error at line 2, column 5: syntax error ..."
    // The position is the faulty token's start; the text the parser had read is left out (it
    // may hold the very bytes that are not UTF-8).
    std::string what = ex.what();
    // The first ": " ends the library's prefix with its own position, which is replaced by the one
    // counted here.
    const size_t colon = what.find(": ");
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    const size_t lastRead = reason.find("; last read: ");
    if (lastRead != std::string::npos) {
      // Cuts only the "last read" part: "invalid literal; last read: 'trx'; expected '['" becomes
      // "invalid literal; expected '['".
      const size_t expected = reason.find("; expected", lastRead);
      reason.erase(lastRead, expected == std::string::npos ? std::string::npos : expected - lastRead);
    }
    return fail(tokenStart(), reason);
  }

  std::optional<PresetError> refusal;

 private:
  // Keeps the first refusal and returns false, so that an event can return the call's result and
  // thereby stop the parser.
  bool fail(Position at, std::string message) {
    if (!refusal) refusal = PresetError{at.line, at.column, std::move(message)};
    return false;
  }

  Position positionOf(size_t offset) {
    // Counted on from the last position asked for: the parser only goes forward.
    if (offset < countedTo_) countedTo_ = 0, counted_ = Position{};
    for (; countedTo_ < offset && countedTo_ < text_.size(); ++countedTo_) {
      if (text_[countedTo_] == '\n') {
        ++counted_.line;
        counted_.column = 1;
      } else if ((static_cast<unsigned char>(text_[countedTo_]) & 0xC0) != 0x80) {
        // UTF-8 continuation bytes are passed over, so the two bytes of an accented letter advance
        // the column by one.
        ++counted_.column;
      }
    }
    return counted_;
  }

  // Finds where the current token began and then moves lastEnd_ to what the parser has read.
  // Because of that second step it must run exactly once for each event, even when the position is
  // not wanted. In "[1, 22]" the event for 1 leaves lastEnd_ at 3, past the comma; the next call
  // skips the space and finds 22 at offset 4, column 5.
  Position tokenStart() {
    size_t offset = lastEnd_;
    while (offset < text_.size() && text_[offset] != 0 && std::strchr(" \t\r\n,:", text_[offset]) != nullptr) ++offset;
    const Position at = positionOf(offset);
    lastEnd_ = static_cast<size_t>(*cursor_ - text_.data());
    return at;
  }

  // Gives the node the current value belongs in: the root when nothing is open, a new item in an
  // open array, or the slot key() added in an open object.
  Node* place(Node::Type type) {
    const Position at = tokenStart();
    Node* node = nullptr;
    if (stack_.empty()) {
      node = &root;
    } else if (stack_.back()->type == Node::Type::array) {
      node = &stack_.back()->items.emplace_back();
    } else {
      node = &stack_.back()->memberValues.back();
    }
    node->type = type;
    node->at = at;
    return node;
  }

  bool value(Node::Type type) { return place(type) != nullptr; }

  bool open(Node::Type type) {
    // Checked before the node is made, so 64 levels are accepted and the 65th is refused.
    if (stack_.size() >= maxJsonDepth) {
      (void)tokenStart();
      // After tokenStart, lastEnd_ is one past the bracket, because the parser reads nothing
      // beyond it before this event. One less is the bracket itself.
      return fail(positionOf(lastEnd_ - 1), "nested too deeply");
    }
    stack_.push_back(place(type));
    return true;
  }

  bool close() {
    (void)tokenStart();
    stack_.pop_back();
    return true;
  }

  std::string_view text_;
  const char** cursor_;
  // The open arrays and objects, outermost first. The pointers lead into their parents' vectors
  // and stay valid because a parent gains another element only after its open child was closed and
  // popped.
  std::vector<Node*> stack_;
  size_t lastEnd_ = 0;
  // A pair with counted_, which is the line and column of the byte at this offset; the two must
  // change together.
  size_t countedTo_ = 0;
  Position counted_;
};

// ---- reading: the preset's structure ----

const char* jsonTypeName(Node::Type type) {
  // The words carry their article because they end messages such as "must be an object, not a
  // string". The three number types share one, as JSON knows only numbers.
  switch (type) {
    case Node::Type::null: return "null";
    case Node::Type::boolean: return "a boolean";
    case Node::Type::integer:
    case Node::Type::unsignedInteger:
    case Node::Type::floating: return "a number";
    case Node::Type::string: return "a string";
    case Node::Type::array: return "an array";
    case Node::Type::object: return "an object";
  }
  return "?";
}

// The members of one JSON object, each taken at most once; finish() refuses the rest.
class Members {
 public:
  // Refuses a node that is not an object, so the other methods need no check. Only a reference is
  // kept: the node must outlive this object.
  Members(const Node& node, std::string what) : node_(node), what_(std::move(what)) {
    if (node.type != Node::Type::object) refuse(node.at, what_ + " must be an object, not " + jsonTypeName(node.type));
  }

  const Node* optional(const char* name) {
    // The name is noted even when the member is absent, since finish() accepts and lists exactly
    // the names asked for. Every permitted member must therefore be asked for before finish()
    // runs.
    expected_.push_back(name);
    for (size_t i = 0; i < node_.memberNames.size(); ++i)
      if (node_.memberNames[i] == name) return &node_.memberValues[i];
    return nullptr;
  }

  const Node& required(const char* name) {
    const Node* node = optional(name);
    // A missing member has no position of its own, so the refusal points at the start of the
    // object that lacks it.
    if (node == nullptr) refuse(node_.at, what_ + " lacks its member \"" + name + "\"");
    return *node;
  }

  // Refuses the first member, in text order, that was not asked for. A "unit" in a boolean entry
  // is named as unknown, with "key", "type" and "value" as those expected.
  void finish() const {
    for (size_t i = 0; i < node_.memberNames.size(); ++i) {
      const std::string& name = node_.memberNames[i];
      bool known = false;
      for (const char* expected : expected_) known = known || name == expected;
      if (known) continue;
      std::string list;
      for (const char* expected : expected_) list += std::string(list.empty() ? "" : ", ") + '"' + expected + '"';
      refuse(node_.keyPositions[i], "unknown member \"" + name + "\" in " + what_ + "; expected " + list);
    }
  }

 private:
  const Node& node_;
  std::string what_;
  std::vector<const char*> expected_;
};

// The reference leads into the tree, so it is valid only as long as the node is.
const std::string& stringOf(const Node& node, const std::string& what) {
  if (node.type != Node::Type::string) refuse(node.at, what + " must be a string, not " + jsonTypeName(node.type));
  return node.string;
}

uint32_t codeOf(const Node& node, const std::string& what) {
  const auto code = host::statedocument::parseCode(stringOf(node, what));
  if (!code) refuse(node.at, what + " must be a four-character code or 0x and eight hexadecimal digits");
  return *code;
}

std::vector<std::byte> bytesOf(const Node& node, const std::string& what) {
  auto bytes = fromBase64(stringOf(node, what));
  if (!bytes) refuse(node.at, what + " must be base64");
  return std::move(*bytes);
}

// Both bounds are included. A caller may narrow the result without loss when the bounds fit its
// type, as entryOf does for 32-bit values. The upper bound must not be negative, because it is
// also compared as unsigned.
int64_t wholeNumberOf(const Node& node, const std::string& what, int64_t low, int64_t high) {
  const std::string range =
      what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  if (node.type == Node::Type::integer && node.integer >= low && node.integer <= high) return node.integer;
  if (node.type == Node::Type::unsignedInteger && node.unsignedInteger <= static_cast<uint64_t>(high))
    return static_cast<int64_t>(node.unsignedInteger);
  refuse(node.at, range);
}

double numberOf(const Node& node, const std::string& what) {
  switch (node.type) {
    // Whole numbers are accepted for floating values, so 5 need not be written 5.0. Beyond 2^53
    // the conversion may round.
    case Node::Type::integer: return static_cast<double>(node.integer);
    case Node::Type::unsignedInteger: return static_cast<double>(node.unsignedInteger);
    case Node::Type::floating: return node.floating;
    case Node::Type::string:
      if (node.string == "NaN") return std::numeric_limits<double>::quiet_NaN();
      if (node.string == "Infinity") return std::numeric_limits<double>::infinity();
      if (node.string == "-Infinity") return -std::numeric_limits<double>::infinity();
      break;
    default: break;
  }
  refuse(node.at, what + " must be a number, or \"NaN\", \"Infinity\" or \"-Infinity\"");
}

std::vector<Parameter> entriesOf(const Node& node, int depth);

// Reads "key" and "type" first, because the type decides which other members are asked for. The
// depth is the number of descriptor objects around this entry, 0 at the top.
Parameter entryOf(const Node& node, int depth) {
  Members members(node, "an entry");
  Parameter parameter;
  suites::descriptorformat::Item& item = parameter.item;
  item.key = codeOf(members.required("key"), "\"key\"");
  const Node& typeNode = members.required("type");
  const std::string& type = stringOf(typeNode, "\"type\"");
  bool known = false;
  for (const TypeName& name : typeNames) {
    if (type == name.name) {
      item.kind = name.kind;
      known = true;
    }
  }
  if (!known) {
    std::string list;
    for (const TypeName& name : typeNames) list += std::string(list.empty() ? "" : ", ") + name.name;
    refuse(typeNode.at, "\"type\" must be one of " + list + (type == "list" ? " (descriptors hold no lists)" : ""));
  }
  // The type matched a table entry by now, so it is not empty and has a first character. The
  // phrase completes messages such as "value" of an "integer" entry.
  const bool vowel = std::string_view("aeiou").find(type[0]) != std::string_view::npos;
  const std::string of = std::string(vowel ? " of an \"" : " of a \"") + type + "\" entry";
  switch (item.kind) {
    case Kind::integer:
      item.integer =
          static_cast<int32_t>(wholeNumberOf(members.required("value"), "\"value\"" + of, INT32_MIN, INT32_MAX));
      break;
    case Kind::count:
      item.count = static_cast<uint32_t>(wholeNumberOf(members.required("value"), "\"value\"" + of, 0, UINT32_MAX));
      break;
    case Kind::boolean: {
      const Node& value = members.required("value");
      if (value.type != Node::Type::boolean) refuse(value.at, "\"value\"" + of + " must be true or false");
      item.integer = value.boolean ? 1 : 0;
      break;
    }
    // The unit is the only difference from a plain float; the value is read by the next case.
    case Kind::unitFloat: item.unit = codeOf(members.required("unit"), "\"unit\"" + of); [[fallthrough]];
    case Kind::floating: item.number = numberOf(members.required("value"), "\"value\"" + of); break;
    case Kind::text:
    case Kind::string: {
      const Node* value = members.optional("value");
      const Node* bytes = members.optional("bytes");
      // True when both members are absent and also when both are given; either way the entry is
      // refused.
      if ((value == nullptr) == (bytes == nullptr))
        refuse(node.at, "a \"" + type + "\" entry has either \"value\" or \"bytes\"");
      if (value != nullptr) {
        const std::string& text = stringOf(*value, "\"value\"" + of);
        const auto* raw = reinterpret_cast<const std::byte*>(text.data());
        item.bytes.assign(raw, raw + text.size());
      } else {
        item.bytes = bytesOf(*bytes, "\"bytes\"" + of);
      }
      // The member that was given, so that a size refusal points at it and not at the entry.
      const Node& at = value != nullptr ? *value : *bytes;
      if (item.kind == Kind::string && item.bytes.size() > suites::descriptorformat::maxStringCharacters)
        refuse(at.at, "a \"string\" holds at most 255 bytes");
      if (item.bytes.size() > suites::descriptorformat::maxValueBytes) refuse(at.at, "the text is longer than 16 MiB");
      break;
    }
    case Kind::enumerated:
      item.type = codeOf(members.required("enum"), "\"enum\"" + of);
      item.value = codeOf(members.required("value"), "\"value\"" + of);
      break;
    case Kind::classType:
    case Kind::scopedClass: item.type = codeOf(members.required("value"), "\"value\"" + of); break;
    case Kind::object:
    case Kind::scopedObject: {
      item.type = codeOf(members.required("class"), "\"class\"" + of);
      const Node& value = members.required("value");
      // Checked before descending, which also bounds the recursion. Objects at depths 0 to 7 are
      // accepted and one at depth 8, the ninth in a row, is refused even if its array is empty.
      if (depth >= suites::descriptorformat::maxDepth) refuse(value.at, "objects nest at most 8 deep");
      parameter.members = entriesOf(value, depth + 1);
      break;
    }
    case Kind::alias:
    case Kind::reference: {
      const Node& value = members.required("value");
      item.bytes = bytesOf(value, "\"value\"" + of);
      // A reference has one exact size; an alias has only the upper limit below.
      if (item.kind == Kind::reference && item.bytes.size() != suites::descriptorformat::referenceBytes)
        refuse(value.at, "a \"reference\" holds exactly 276 bytes");
      if (item.bytes.size() > suites::descriptorformat::maxValueBytes)
        refuse(value.at, "the alias is longer than 16 MiB");
      break;
    }
  }
  // Must follow the switch: only then has every member this kind may have been asked for.
  members.finish();
  return parameter;
}

std::vector<Parameter> entriesOf(const Node& node, int depth) {
  if (node.type != Node::Type::array)
    refuse(node.at, "the parameters must be an array, not " + std::string(jsonTypeName(node.type)));
  // The limit holds for each array by itself, not for the preset as a whole. An empty array is
  // accepted.
  if (node.items.size() > suites::descriptorformat::maxItems)
    refuse(node.at, "more than 4096 parameters in one object");
  std::vector<Parameter> parameters;
  parameters.reserve(node.items.size());
  for (const Node& item : node.items) parameters.push_back(entryOf(item, depth));
  return parameters;
}

// The kinds of memory a parameter block is restored in, by stateblob's kind numbers.
constexpr const char* blockMemoryNames[] = {"host", "global-moveable", "global-fixed"};
// The names are indexed by kind number, so adding a kind without its name stops the build here.
static_assert(std::size(blockMemoryNames) == host::stateblob::largestParameterKind + 1);

// Checks the whole structure and builds the document, throwing Refusal at the first thing that
// does not fit.
StateDocument documentOf(const Node& root) {
  Members top(root, "a preset");
  // The version is read before the other members, so a preset of a later format is refused for its
  // version and not for some member unknown here.
  const Node& version = top.required("filterhost-preset");
  if (version.type != Node::Type::integer && version.type != Node::Type::unsignedInteger)
    refuse(version.at, "\"filterhost-preset\" must be the format's version, 1");
  if (version.integer != formatVersion || version.type == Node::Type::unsignedInteger)
    refuse(version.at, "\"filterhost-preset\" is " + std::to_string(version.integer) + "; this host reads version 1");
  StateDocument document;
  Members filter(top.required("filter"), "\"filter\"");
  const Node& nameNode = filter.required("name");
  document.filterName = stringOf(nameNode, "\"name\"");
  // The limit leaves room for a terminating zero, hence a name as long as the limit itself is
  // already refused. A zero inside the name would cut it short wherever it is used as a C string.
  if (document.filterName.empty() || document.filterName.size() >= host::stateblob::maxNameLength ||
      document.filterName.find('\0') != std::string::npos)
    refuse(nameNode.at, "\"name\" must be 1 to 255 bytes, without a zero character");
  const Node& moduleNode = filter.required("module");
  const std::string& module = stringOf(moduleNode, "\"module\"");
  // The explicit length 3 makes the zero character one of those searched for; without it the
  // literal would end before the zero.
  if (module.empty() || module.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
    refuse(moduleNode.at, "\"module\" must be a file name, without a folder");
  // The bare file name stands as the module path unless a "path" is given below.
  document.modulePath = module;
  if (const Node* pathNode = filter.optional("path")) {
    const std::string& path = stringOf(*pathNode, "\"path\"");
    if (path.size() >= host::stateblob::maxPathLength || path.find('\0') != std::string::npos)
      refuse(pathNode->at, "\"path\" must be shorter than 32767 bytes, without a zero character");
    // Compared byte for byte, so a difference in case alone is refused too.
    if (fileNameOf(path) != module) refuse(pathNode->at, "\"path\" must end with the file named by \"module\"");
    document.modulePath = path;
  }
  filter.finish();
  if (const Node* parameters = top.optional("parameters")) {
    // Set even for an empty array, so that "no parameters given" and "an empty list of them" stay
    // different, and writePreset keeps them so.
    document.hasParameters = true;
    document.parameters = entriesOf(*parameters, 0);
  }
  if (const Node* block = top.optional("block")) {
    document.block = bytesOf(*block, "\"block\"");
    if (document.block.size() > static_cast<size_t>(host::stateblob::maxParameterLength))
      refuse(block->at, "\"block\" is longer than 64 MiB");
  }
  // When the member is absent the document keeps its initial kind. writePreset leaves the member
  // out for host handles.
  if (const Node* kind = top.optional("block-memory")) {
    const std::string& text = stringOf(*kind, "\"block-memory\"");
    bool known = false;
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(blockMemoryNames)); ++k)
      if (text == blockMemoryNames[k]) document.blockKind = k, known = true;
    if (!known) refuse(kind->at, "\"block-memory\" must be \"host\", \"global-moveable\" or \"global-fixed\"");
  }
  top.finish();
  return document;
}

}  // namespace

// Members appear in the order they are assigned here, because ordered_json keeps insertion order.
// Whatever is added must also be asked for in documentOf, or the reader will refuse the result.
std::string writePreset(const StateDocument& document) {
  ordered_json preset;
  preset["filterhost-preset"] = formatVersion;
  ordered_json filter;
  filter["name"] = document.filterName;
  filter["module"] = fileNameOf(document.modulePath);
  // Written only when the module path has a folder part; otherwise "module" already says
  // everything.
  if (fileNameOf(document.modulePath) != document.modulePath) filter["path"] = document.modulePath;
  preset["filter"] = std::move(filter);
  if (document.hasParameters) preset["parameters"] = entriesJson(document.parameters);
  if (!document.block.empty()) preset["block"] = base64(document.block);
  // The kind is used as an index without a check, so it must be one of those named in
  // blockMemoryNames.
  if (document.blockKind != host::stateblob::hostHandleKind)
    preset["block-memory"] = blockMemoryNames[document.blockKind];
  // Two spaces of indent, with other than ASCII characters left as they are. Bytes of a name or
  // path that are not UTF-8 become the replacement character; the default handler would throw
  // instead.
  return preset.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// Works in two passes: the parser's events build the tree, then documentOf checks it. The document
// is assigned only on success and the error only on failure.
bool readPreset(std::string_view text, StateDocument* document, PresetError* error) {
  // Shared by the builder and both iterators, which hold its address, so it has to live until
  // parsing ends.
  const char* cursor = text.data();
  TreeBuilder builder(text, &cursor);
  TrackingIterator first{text.data(), &cursor};
  TrackingIterator last{text.data() + text.size(), &cursor};
  // The final true makes the parser refuse anything but white space after the document.
  const bool parsed = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
  if (!parsed) {
    *error = builder.refusal.value_or(PresetError{1, 1, "not a JSON document"});
    return false;
  }
  // Only refusals are turned into an error here; other exceptions, such as running out of memory,
  // go on to the caller.
  try {
    *document = documentOf(builder.root);
    return true;
  } catch (const Refusal& refusal) {
    *error = refusal.error;
    return false;
  }
}

}  // namespace host::presetjson

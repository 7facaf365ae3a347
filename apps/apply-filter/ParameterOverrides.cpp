// Parsing overrides. A key is four characters (which may themselves hold ':' or '=') or "0x"
// and eight hexadecimal digits, so it is cut by length, not at the first separator.
#include "ParameterOverrides.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "ToolError.h"

namespace {

// One row of the table that turns the type name in KEY:TYPE=VALUE into the type constant valueOf
// switches on. A type added to the table needs a case in valueOf, or each use of it ends in the
// refusal there.
struct TypeWord {
  const char* word;
  int type;
};

// The preset format's type names; objects, aliases and references are set through presets.
constexpr TypeWord typeWords[] = {
    {"integer", FILTERHOST_VALUE_INTEGER}, {"count", FILTERHOST_VALUE_COUNT},
    {"float", FILTERHOST_VALUE_FLOAT},     {"unitFloat", FILTERHOST_VALUE_UNIT_FLOAT},
    {"boolean", FILTERHOST_VALUE_BOOLEAN}, {"text", FILTERHOST_VALUE_TEXT},
    {"string", FILTERHOST_VALUE_STRING},   {"enumerated", FILTERHOST_VALUE_ENUMERATED},
    {"class", FILTERHOST_VALUE_CLASS},     {"scopedClass", FILTERHOST_VALUE_SCOPED_CLASS},
};

// Always throws, and is marked noreturn, so callers may dereference an optional straight after the
// check that calls it. The whole override is quoted in the error, so the user can tell which of
// several --set words was refused.
[[noreturn]] void refuse(const std::string& word, const std::string& why) {
  throw ToolError("--set " + word, why, exitUnreadableSettings);
}

// Empty when the text is not entirely a decimal number or lies outside low to high, both
// inclusive. Empty text is refused first because strtoll would read it as 0 with nothing left
// over.
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll reports overflow only through errno and never clears it, so a value left by an earlier
  // call would refuse a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != 0 || errno != 0 || value < low || value > high) return std::nullopt;
  return value;
}

// The three special values are matched by exact spelling before parsing. Other spellings strtod
// accepts, such as "inf" or "nan", fall to the isfinite check and are refused.
std::optional<double> realNumber(const std::string& text) {
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != 0 || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<unsigned int> codeOf(const std::string& text) {
  unsigned int code = 0;
  if (!filterhost_code_from_text(text.c_str(), &code)) return std::nullopt;
  return code;
}

// "CODE:REST" with CODE of either form.
bool splitCode(const std::string& text, unsigned int* code, std::string* rest) {
  // With "#Prc:12.5" the colon at index 4 gives the code "#Prc" and the rest "12.5". In a code
  // such as "0x23507263" index 4 is a digit, so the second length finds the colon at index 10.
  for (size_t length : {size_t{4}, size_t{10}}) {
    if (text.size() > length && text[length] == ':') {
      if (const auto parsed = codeOf(text.substr(0, length))) {
        *code = *parsed;
        *rest = text.substr(length + 1);
        return true;
      }
    }
  }
  return false;
}

// The value of value text for type, or a refusal naming what was expected.
filterhost_value valueOf(int type, const std::string& text, const std::string& word) {
  filterhost_value value{};
  value.type = type;
  switch (type) {
    case FILTERHOST_VALUE_INTEGER: {
      // The range is checked in 64 bits, so the narrowing cast below cannot change the number.
      const auto number = wholeNumber(text, INT32_MIN, INT32_MAX);
      if (!number) refuse(word, "an integer must be a whole number from -2147483648 to 2147483647");
      value.integer = static_cast<int>(*number);
      return value;
    }
    case FILTERHOST_VALUE_COUNT: {
      const auto number = wholeNumber(text, 0, UINT32_MAX);
      if (!number) refuse(word, "a count must be a whole number from 0 to 4294967295");
      value.count = static_cast<unsigned int>(*number);
      return value;
    }
    case FILTERHOST_VALUE_FLOAT: {
      const auto number = realNumber(text);
      if (!number) refuse(word, "a float must be a number");
      value.number = *number;
      return value;
    }
    case FILTERHOST_VALUE_UNIT_FLOAT: {
      std::string rest;
      if (!splitCode(text, &value.unit, &rest)) refuse(word, "a unitFloat is UNIT:NUMBER, as #Prc:12.5");
      const auto number = realNumber(rest);
      if (!number) refuse(word, "a unitFloat is UNIT:NUMBER, as #Prc:12.5");
      value.number = *number;
      return value;
    }
    case FILTERHOST_VALUE_BOOLEAN:
      if (text != "true" && text != "false") refuse(word, "a boolean is true or false");
      value.integer = text == "true" ? 1 : 0;
      return value;
    case FILTERHOST_VALUE_TEXT:
    case FILTERHOST_VALUE_STRING:
      if (type == FILTERHOST_VALUE_STRING && text.size() > 255) refuse(word, "a string holds at most 255 bytes");
      // The value borrows the text's bytes rather than copying them, so the caller must keep text
      // alive for as long as it uses the result.
      value.bytes = reinterpret_cast<const unsigned char*>(text.data());
      value.length = static_cast<int>(text.size());
      return value;
    case FILTERHOST_VALUE_ENUMERATED: {
      std::string rest;
      // "Ornt:Hrzn" puts Ornt in code and Hrzn in enum_value; a missing colon and a bad second
      // code get the same refusal.
      const auto enumValue = splitCode(text, &value.code, &rest) ? codeOf(rest) : std::nullopt;
      if (!enumValue) refuse(word, "an enumerated value is ENUM:VALUE, two codes, as Ornt:Hrzn");
      value.enum_value = *enumValue;
      return value;
    }
    case FILTERHOST_VALUE_CLASS:
    case FILTERHOST_VALUE_SCOPED_CLASS: {
      const auto code = codeOf(text);
      if (!code) refuse(word, "a class is a four-character code, or 0x and eight hexadecimal digits");
      value.code = *code;
      return value;
    }
  }
  // Reached when an override without a type names a key whose existing value has a type not
  // handled above.
  refuse(word, "this type is set through a preset, not --set");
}

void applyOne(const OpenState& state, const std::string& word) {
  std::optional<unsigned int> key;
  size_t keyLength = 0;
  for (size_t length : {size_t{4}, size_t{10}}) {
    // Testing the separator at a fixed index lets the key itself contain ':' or '='. The
    // four-character form wins if both fit.
    if (!key && word.size() > length && (word[length] == '=' || word[length] == ':')) {
      key = codeOf(word.substr(0, length));
      keyLength = length;
    }
  }
  if (!key)
    refuse(word, "expected KEY=VALUE or KEY:TYPE=VALUE, KEY four characters or 0x and eight hexadecimal digits");
  std::optional<int> type;
  size_t valueStart = keyLength + 1;
  if (word[keyLength] == ':') {
    // The search starts after the key, and the first '=' ends the type: "Name:text=a=b" sets the
    // text "a=b".
    const size_t equals = word.find('=', keyLength + 1);
    if (equals == std::string::npos) refuse(word, "expected KEY:TYPE=VALUE");
    const std::string typeName = word.substr(keyLength + 1, equals - keyLength - 1);
    for (const TypeWord& known : typeWords)
      if (typeName == known.word) type = known.type;
    if (!type) {
      std::string list;
      for (const TypeWord& known : typeWords) list += std::string(list.empty() ? "" : ", ") + known.word;
      refuse(word, "unknown type '" + typeName + "'; expected one of " + list);
    }
    valueStart = equals + 1;
  }
  // Without a type the override keeps the type the key already has in the state, so a new key can
  // be added only with its type spelled out.
  if (!type) {
    filterhost_value existing{};
    if (filterhost_state_get(state.get(), nullptr, 0, *key, &existing) != FILTERHOST_OK)
      refuse(word, "the state has no key '" + word.substr(0, keyLength) + "'; give its type, as " +
                       word.substr(0, keyLength) + ":text=" + word.substr(valueStart));
    type = existing.type;
  }
  // This local must outlive the filterhost_state_set call, since a text or string value points
  // into it.
  const std::string text = word.substr(valueStart);
  const filterhost_value value = valueOf(*type, text, word);
  if (filterhost_state_set(state.get(), nullptr, 0, *key, &value) != FILTERHOST_OK)
    refuse(word, "the state cannot take this parameter (4096 keys at most)");
}

}  // namespace

// Overrides are applied in order, each seeing the state the earlier ones left. A refusal throws
// midway, and those already applied stay in the state.
void applyOverrides(const OpenState& state, const std::vector<std::string>& overrides) {
  for (const std::string& word : overrides) applyOne(state, word);
}

// What a saved state holds, as text for a person: the filter, its module, the size of its block,
// and every scripting parameter with its key, type and value, read through the library's state
// interface. (As JSON it is the state's preset.)
#include "StateDescription.h"

#include <cstdio>
#include <vector>

namespace {

std::string code(unsigned int value) {
  char text[11];
  filterhost_code_to_text(value, text);
  return text;
}

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string quoted(const filterhost_value& value) {
  std::string out = "\"";
  for (int i = 0; i < value.length; ++i) {
    const auto c = static_cast<char>(value.bytes[i]);
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out + "\"";
}

std::string hex(const filterhost_value& value) {
  std::string out;
  for (int i = 0; i < value.length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", value.bytes[i]);
    out += pair;
  }
  return out;
}

// The type word and the value of a parameter, as the preset format names the type.
std::string valueText(const filterhost_value& value) {
  switch (value.type) {
    case FILTERHOST_VALUE_INTEGER: return "integer  " + std::to_string(value.integer);
    case FILTERHOST_VALUE_COUNT: return "count  " + std::to_string(value.count);
    case FILTERHOST_VALUE_BOOLEAN: return std::string("boolean  ") + (value.integer != 0 ? "true" : "false");
    case FILTERHOST_VALUE_FLOAT: return "float  " + number(value.number);
    case FILTERHOST_VALUE_UNIT_FLOAT: return "unitFloat  " + number(value.number) + " " + code(value.unit);
    case FILTERHOST_VALUE_TEXT: return "text  " + quoted(value);
    case FILTERHOST_VALUE_STRING: return "string  " + quoted(value);
    case FILTERHOST_VALUE_ENUMERATED: return "enumerated  " + code(value.code) + ":" + code(value.enum_value);
    case FILTERHOST_VALUE_CLASS: return "class  " + code(value.code);
    case FILTERHOST_VALUE_SCOPED_CLASS: return "scopedClass  " + code(value.code);
    case FILTERHOST_VALUE_OBJECT: return "object of class " + code(value.code);
    case FILTERHOST_VALUE_SCOPED_OBJECT: return "scopedObject of class " + code(value.code);
    case FILTERHOST_VALUE_ALIAS: return "alias  " + hex(value);
    case FILTERHOST_VALUE_REFERENCE: return "reference  " + hex(value);
  }
  return "?";
}

void parametersText(filterhost_state* state, std::vector<unsigned int>& path, const std::string& indent,
                    std::string& out) {
  const int count = filterhost_state_key_count(state, path.data(), static_cast<int>(path.size()));
  std::vector<unsigned int> objectKeys;
  for (int i = 0; i < count; ++i) {
    unsigned int key = 0;
    filterhost_value value{};
    if (filterhost_state_key_at(state, path.data(), static_cast<int>(path.size()), i, &key, &value) != FILTERHOST_OK)
      return;
    out += indent + code(key) + "  " + valueText(value) + "\n";
    if (value.type == FILTERHOST_VALUE_OBJECT || value.type == FILTERHOST_VALUE_SCOPED_OBJECT) {
      // A path reaches the first object of a key; a later one of the same key is shown alone.
      bool first = true;
      for (unsigned int earlier : objectKeys) first = first && earlier != key;
      objectKeys.push_back(key);
      if (!first) continue;
      path.push_back(key);
      parametersText(state, path, indent + "    ", out);
      path.pop_back();
    }
  }
}

}  // namespace

std::string describeState(const OpenState& state) {
  std::string out = std::string("filter:      ") + filterhost_state_filter_name(state.get()) + "\n";
  out += std::string("module:      ") + filterhost_state_module_path(state.get()) + "\n";
  out += "block:       " + std::to_string(filterhost_state_block(state.get(), nullptr)) + " bytes\n";
  if (!filterhost_state_has_parameters(state.get())) return out + "descriptor:  none\n";
  out += "descriptor:  " + std::to_string(filterhost_state_key_count(state.get(), nullptr, 0)) + " keys\n";
  std::vector<unsigned int> path;
  parametersText(state.get(), path, "  ", out);
  return out;
}

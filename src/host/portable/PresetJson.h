// Presets: a saved state as a JSON document (docs/presets.md), written and read strictly.
#ifndef FILTERHOST_HOST_PRESETJSON_H
#define FILTERHOST_HOST_PRESETJSON_H

#include <string>
#include <string_view>

#include "host/portable/StateDocument.h"

namespace host::presetjson {

inline constexpr int formatVersion = 1;

// Where and why a preset was refused; line and column count from 1 (column in characters).
struct PresetError {
  int line = 0;
  int column = 0;
  std::string message;
};

// The document, indented, with a final newline. Texts that are not UTF-8 in a filter's name or
// path are written with replacement characters (the parameters keep theirs as base64).
std::string writePreset(const host::statedocument::StateDocument& document);

// Reads a whole document; on refusal fills *error and leaves *document alone.
bool readPreset(std::string_view text, host::statedocument::StateDocument* document, PresetError* error);

}  // namespace host::presetjson

#endif

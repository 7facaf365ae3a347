// --set KEY=VALUE and --set KEY:TYPE=VALUE: changes to a state's scripting parameters, on top of
// a saved state, a preset or a filter chosen by name.
#ifndef APPLY_FILTER_PARAMETEROVERRIDES_H
#define APPLY_FILTER_PARAMETEROVERRIDES_H

#include <string>
#include <vector>

#include "StateFile.h"

// Sets each override at the top level of state, in order: the first parameter of the key
// changes, or a new one is added. The type is the key's own unless the override names one.
// Throws ToolError (exit code 2) naming the override for a word that does not parse, an unknown
// type, a value outside its type, or a new key without a type.
void applyOverrides(const OpenState& state, const std::vector<std::string>& overrides);

#endif

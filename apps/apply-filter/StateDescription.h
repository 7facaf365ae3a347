// Describing a saved state for the 'state' command: as aligned text, or as one JSON object.
#ifndef APPLY_FILTER_STATEDESCRIPTION_H
#define APPLY_FILTER_STATEDESCRIPTION_H

#include <string>

#include "StateFile.h"

std::string describeState(const SavedState& state);
std::string describeStateJson(const SavedState& state);

#endif

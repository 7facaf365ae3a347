// Describing a saved state for the 'state' command as aligned text (as JSON it is its preset).
#ifndef APPLY_FILTER_STATEDESCRIPTION_H
#define APPLY_FILTER_STATEDESCRIPTION_H

#include <string>

#include "StateFile.h"

std::string describeState(const OpenState& state);

#endif

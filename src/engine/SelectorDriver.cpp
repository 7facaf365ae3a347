// Placeholder: the selector driver.
#include "engine/SelectorDriver.h"

bool runFilter(RunContext&, int, int, int, int, unsigned char*) { return false; }
RestoreOutcome restoreParameters(RunContext&, int, const unsigned char*, int) { return RestoreOutcome::failed; }
void setUpRecord(RunContext&, int, int) {}

// Ctrl+C and Ctrl+Break while apply-filter runs: the first asks the running filter to stop,
// through the plug-in's abort test (and the refused tiles of a plug-in that never tests); the
// second ends the tool at once. Both come as console control events on a thread of their own.
#ifndef APPLY_FILTER_INTERRUPT_H
#define APPLY_FILTER_INTERRUPT_H

#include "filterhost/filterhost_c.h"

namespace interrupt {

// From now on Ctrl+C and Ctrl+Break are noted instead of ending the process; a second press ends
// it with exitCode.
void install(int exitCode);
// The host whose runs a press cancels; null: none (before a host exists, or once it is gone).
void cancelRunsOf(filterhost_host* host);
// True once the user has pressed Ctrl+C or Ctrl+Break.
bool requested();

}  // namespace interrupt

#endif

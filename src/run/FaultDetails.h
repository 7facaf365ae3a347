// A plug-in's fault as an outcome carries it: read in the process it happened in, where the
// module at the faulting address can still be named.
#ifndef FILTERHOST_RUN_FAULTDETAILS_H
#define FILTERHOST_RUN_FAULTDETAILS_H

#include <windows.h>

#include "run/PluginCall.h"
#include "run/portable/RunOutcome.h"

// The fault's code and parameters, the module file and offset of its address, and the plug-in's
// own module file (pluginModule) when the address lies elsewhere: a raised exception's address
// is in the system's raising code.
FaultDetails faultDetailsOf(const PluginFault& fault, HMODULE pluginModule);

// A faulted outcome of selector.
RunOutcome faultedOutcome(int selector, const PluginFault& fault, HMODULE pluginModule);

#endif

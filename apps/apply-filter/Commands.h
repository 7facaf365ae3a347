// The commands of apply-filter. Each returns the process exit code and throws ToolError
// for the first failure, after which nothing more is written.
#ifndef APPLY_FILTER_COMMANDS_H
#define APPLY_FILTER_COMMANDS_H

#include "CommandLine.h"

int listFilters(const Options& options);
int runFilter(const Options& options);
int selectFilter(const Options& options);
// Shows the About box of the filter chosen by --filter and/or --index; an error when it has none.
int showAbout(const Options& options);
// Prints what a saved state holds, as text or as its preset (JSON).
int showState(const Options& options);
// Makes a saved state from a preset (with --set applied) at --out.
int makeState(const Options& options);

#endif

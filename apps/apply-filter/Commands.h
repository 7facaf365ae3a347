// The three commands of apply-filter. Each returns the process exit code and throws ToolError
// for the first failure, after which nothing more is written.
#ifndef APPLY_FILTER_COMMANDS_H
#define APPLY_FILTER_COMMANDS_H

#include "CommandLine.h"

int listFilters(const Options& options);
int runFilter(const Options& options);
int selectFilter(const Options& options);

#endif

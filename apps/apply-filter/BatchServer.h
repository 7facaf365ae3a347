// apply-filter serve: one long-lived process that filters image after image for a program that
// drives it through its standard input and output (the Python package does), so that neither
// the process nor the plug-in folder's scan is paid for each image. The protocol is described in
// BatchServer.cpp.
#ifndef APPLY_FILTER_BATCHSERVER_H
#define APPLY_FILTER_BATCHSERVER_H

#include "CommandLine.h"

// Serves requests until the input ends or a "quit" request; returns the exit code (0, or 1 when
// the stream broke mid-request). Throws ToolError only before the first request (no plug-in
// folder, no filters).
int serveRequests(const Options& options);

#endif

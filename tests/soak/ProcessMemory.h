// The process's private memory as the platform reports it, for tests that look for leaks
// over many runs.
#ifndef FILTERHOST_TESTS_SOAK_PROCESSMEMORY_H
#define FILTERHOST_TESTS_SOAK_PROCESSMEMORY_H

#include <cstdint>

// Bytes of private memory the process holds now; 0 if the platform gives no figure.
int64_t privateBytes();

// Handles the process holds now; -1 if the platform gives no figure.
int64_t handleCount();

#endif

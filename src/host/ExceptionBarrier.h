// The library's edge, which nothing thrown inside it passes: an application built with another
// compiler or language never sees a C++ exception. Both interfaces call through guarded().
#ifndef FILTERHOST_HOST_EXCEPTIONBARRIER_H
#define FILTERHOST_HOST_EXCEPTIONBARRIER_H

#include "host/ErrorReport.h"

// Inside a catch: whether the exception in flight is memory running out.
bool caughtOutOfMemory() noexcept;

// Inside a catch: the exception in flight told to report, memory running out as such and
// anything else as an operation that could not complete; the object is left as it was.
void reportCaught(ErrorReport& report) noexcept;

// Runs operation and returns its value; on any exception, tells report (when there is one) and
// returns failed.
template <typename Operation, typename Value>
Value guarded(ErrorReport* report, Value failed, Operation operation) noexcept {
  try {
    return operation();
  } catch (...) {
    if (report != nullptr) reportCaught(*report);
  }
  return failed;
}

#endif

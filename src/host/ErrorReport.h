// The last operation's result on one host object, with its one-line text: what both interfaces
// report, and the one mapping from a plug-in call's outcome to it. Fixed-size texts, so that reporting a failure never
// needs memory.
#ifndef FILTERHOST_HOST_ERRORREPORT_H
#define FILTERHOST_HOST_ERRORREPORT_H

#include <cstdint>

#include "run/portable/RunOutcome.h"
#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"

// The About box codes of the host's interface for an About call's outcome.
int aboutCode(const RunOutcome& outcome, bool shown);

class ErrorReport {
 public:
  FilterHostResult result() const { return static_cast<FilterHostResult>(info_.result); }
  const char* text() const { return info_.text; }
  const filterhost_error_info& info() const { return info_; }

  void succeeded();
  // A failure described by a fixed text (printf-style), with nothing else to report.
  void fail(FilterHostResult result, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void outOfMemory();
  // What a call to the plug-in of filter name came to, wherever it ran: success, or the result
  // code and text of its failure. loadNote follows the text of a module that did not load (why,
  // when a missing import says so).
  void describe(const RunOutcome& outcome, const char* name, const char* loadNote = "");

 private:
  void pluginError(const char* name, int selector, int code, const char* message);
  void pluginFault(const char* name, int selector, const FaultDetails& fault, bool inWorker);

  filterhost_error_info info_{};
};

#endif

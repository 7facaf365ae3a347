// The last operation's result on one host object, with its one-line text: what both interfaces
// report. Fixed-size texts, so that reporting a failure never needs memory.
#ifndef FILTERHOST_HOST_ERRORREPORT_H
#define FILTERHOST_HOST_ERRORREPORT_H

#include <cstdint>

#include "run/PluginCall.h"
#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"

class ErrorReport {
 public:
  FilterHostResult result() const { return static_cast<FilterHostResult>(info_.result); }
  const char* text() const { return info_.text; }
  const filterhost_error_info& info() const { return info_; }

  void succeeded();
  // A failure described by a fixed text (printf-style), with nothing else to report.
  void fail(FilterHostResult result, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void outOfMemory();
  // The plug-in of filter name returned code from selector (userCanceledErr gives a cancel);
  // message is its own text, or null.
  void pluginError(const char* name, int selector, int code, const char* message);
  // The plug-in of filter name, in pluginModule, crashed in selector (0 outside a selector:
  // loading, unloading).
  void pluginFault(const char* name, int selector, const PluginFault& fault, HMODULE pluginModule);
  // The same for a plug-in that crashed in a worker process, which named the module at the
  // faulting address (empty when none), the offset into it, and the plug-in's module when the
  // fault lay outside it (empty otherwise).
  void remotePluginFault(const char* name, int selector, const PluginFault& fault, const char* module,
                         unsigned long long offset, const char* pluginFile);

 private:
  filterhost_error_info info_{};
};

#endif

// The one kind of failure apply-filter reports: what it concerns (a file, a folder, a filter)
// and why, printed as one line before a non-zero exit.
#ifndef APPLY_FILTER_TOOLERROR_H
#define APPLY_FILTER_TOOLERROR_H

#include <string>
#include <utility>

struct ToolError {
  std::string subject;  // the file, folder or filter the error is about
  std::string cause;    // what went wrong, in words for the user
  int exitCode = 1;     // the process's exit code for it: 1, or exitCancelled for a cancel
  ToolError(std::string subjectText, std::string causeText, int code = 1)
      : subject(std::move(subjectText)), cause(std::move(causeText)), exitCode(code) {}
};

// The exit code when the user cancelled (the selection dialog, the plug-in's own dialog, Ctrl+C
// or Ctrl+Break).
constexpr int exitCancelled = 3;

// A preset, or a --set, that cannot be read: refused before anything runs, like a wrong command
// line.
constexpr int exitUnreadableSettings = 2;

// Wrong use of the command line; printed with a hint to --help, exit code 2.
struct UsageError {
  std::string message;
};

#endif

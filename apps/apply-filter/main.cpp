// apply-filter: applies .8bf filter plug-ins to image files from the command line, through the
// filterhost DLL's public C interface. Errors are one line on stderr and a non-zero exit.
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "ToolError.h"

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

int dispatch(const Options& options) {
  switch (options.command) {
    case Command::list:
      return listFilters(options);
    case Command::run:
      return runFilter(options);
    case Command::select:
      return selectFilter(options);
    case Command::help:
      break;
  }
  std::fputs(usageText, stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return dispatch(parseCommandLine(argc, argv));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "apply-filter: %s (see apply-filter --help)\n", error.message.c_str());
    return exitUsage;
  } catch (const ToolError& error) {
    if (error.subject.empty())
      std::fprintf(stderr, "apply-filter: %s\n", error.cause.c_str());
    else
      std::fprintf(stderr, "apply-filter: %s: %s\n", error.subject.c_str(), error.cause.c_str());
    return exitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "apply-filter: out of memory\n");
    return exitFailure;
  }
}

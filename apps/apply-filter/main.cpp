// apply-filter: applies .8bf filter plug-ins to image files from the command line, through the
// filterhost DLL's public C interface. Errors are one line on stderr and a non-zero exit.
// Arguments arrive as UTF-16 through wmain and are UTF-8 from there on; so is every line printed.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <new>

#include "BatchServer.h"
#include "CommandLine.h"
#include "Commands.h"
#include "FileSystem.h"
#include "HelpText.h"
#include "InputFiles.h"
#include "ParallelBatch.h"
#include "Interrupt.h"
#include "ToolError.h"
#include "UnexpectedEnd.h"
#include "support/WideText.h"
#include "filterhost/filterhost_c.h"

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

int dispatch(Options& options) {
  switch (options.command) {
    case Command::list: return listFilters(options);
    case Command::run: options.inputs = expandInputs(options.inputs, options.literalInputs); return runFilter(options);
    case Command::select:
      options.inputs = expandInputs(options.inputs, options.literalInputs);
      if (options.inputs.size() != 1) throw UsageError{"'select' takes one input image"};
      return selectFilter(options);
    case Command::batchWorker: return runBatchWorker(options);
    case Command::about: return showAbout(options);
    case Command::version:
      // The tool's own version and the one of the DLL it found, which may differ.
      std::printf("apply-filter %s (filterhost.dll %s)\n", FILTERHOST_VERSION_STRING, filterhost_version());
      return 0;
    case Command::state: return showState(options);
    case Command::preset: return makeState(options);
    case Command::serve: return serveRequests(options);
    case Command::help: break;
  }
  std::fputs(helpText(options.helpTopic).c_str(), stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // DLLs, filterhost.dll's own delayed load among them, come from this program's folder and the
  // system's, never from the current folder.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  files::removeStartedMark();
  // A console shows the UTF-8 bytes as characters; pipes and files receive them unchanged.
  SetConsoleOutputCP(CP_UTF8);
  // Buffered, and flushed where a line must show: unbuffered, the C runtime hands stdout one
  // character at a time and asks each time whether it is a console, under Wine a request to the
  // Wine server (about 70 for each progress line), which the workers of a batch then queue
  // behind.
  std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
  // Under the Linux launcher, Linux line ends: the lines go straight to Linux programs.
  if (files::linuxPaths()) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
  interrupt::install(exitCancelled);
  unexpectedend::install(exitFailure);
  try {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(support::toUtf8(argv[i]));
    Options options = parseCommandLine(arguments);
    return dispatch(options);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "apply-filter: %s (see apply-filter --help)\n", error.message.c_str());
    return exitUsage;
  } catch (const ToolError& error) {
    if (error.subject.empty())
      std::fprintf(stderr, "apply-filter: %s\n", error.cause.c_str());
    else
      std::fprintf(stderr, "apply-filter: %s: %s\n", files::shownPath(error.subject).c_str(), error.cause.c_str());
    return error.exitCode;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "apply-filter: out of memory\n");
    return exitFailure;
  }
}

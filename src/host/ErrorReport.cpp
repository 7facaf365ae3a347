// Turning run outcomes into result codes and texts. A fault is named by its kind, its address
// and the module file and offset of the faulting instruction, so that a crash report points into
// the plug-in rather than into the library.
#include "host/ErrorReport.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/HeapFaultReport.h"
#include "run/PluginCall.h"

namespace {

// Turns the outcome of a plug-in call into one record holding a result code, a text and fault
// details. describe() picks the branch for the outcome's kind and ends in succeeded(), fail(),
// pluginError() or pluginFault(), each of which starts from a cleared record so that no detail of
// an earlier failure survives. Texts are formatted into fixed buffers and cut off when too long.
constexpr DWORD msvcCppExceptionCode = 0xE06D7363;

// "access violation reading 0x8", "divide by zero", ... for the fault's code and parameters.
void describeKind(const FaultDetails& fault, char* out, size_t size) {
  switch (fault.code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR: {
      const char* what = fault.code == EXCEPTION_ACCESS_VIOLATION ? "access violation" : "page error";
      // Windows passes the kind of access and the address as the first two parameters; with fewer,
      // only the name of the fault is given.
      if (fault.parameters.size() >= 2) {
        const uint64_t access = fault.parameters[0];
        // Windows uses 0 for a read, 1 for a write and 8 for an execution. Parameters 1 and 0x10
        // on an access violation give "access violation writing 0x10".
        const char* verb = access == 1 ? "writing" : access == 8 ? "executing" : "reading";
        std::snprintf(out, size, "%s %s 0x%llX", what, verb, static_cast<unsigned long long>(fault.parameters[1]));
      } else {
        std::snprintf(out, size, "%s", what);
      }
      return;
    }
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: std::snprintf(out, size, "divide by zero"); return;
    case EXCEPTION_INT_OVERFLOW: std::snprintf(out, size, "integer overflow"); return;
    case EXCEPTION_ILLEGAL_INSTRUCTION: std::snprintf(out, size, "illegal instruction"); return;
    case EXCEPTION_PRIV_INSTRUCTION: std::snprintf(out, size, "privileged instruction"); return;
    case EXCEPTION_STACK_OVERFLOW: std::snprintf(out, size, "stack overflow"); return;
    case heapCorruptionCode: std::snprintf(out, size, "heap corruption"); return;
    case EXCEPTION_BREAKPOINT: std::snprintf(out, size, "breakpoint"); return;
    case EXCEPTION_DATATYPE_MISALIGNMENT: std::snprintf(out, size, "misaligned access"); return;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: std::snprintf(out, size, "array bounds exceeded"); return;
    case pluginCppExceptionCode:
    case msvcCppExceptionCode: std::snprintf(out, size, "C++ exception"); return;
    // The code is padded to eight digits: 0x1234 becomes "exception 0x00001234".
    default: std::snprintf(out, size, "exception 0x%08lX", static_cast<unsigned long>(fault.code)); return;
  }
}

// snprintf ends the text with a zero even when it has to cut it, and null becomes an empty text.
void copyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

}  // namespace

int aboutCode(const RunOutcome& outcome, bool shown) {
  switch (outcome.kind) {
    // shown counts only for a completed call; a completed call that showed nothing means the
    // filter has no About box.
    case RunKind::completed: return shown ? aboutShown : aboutNone;
    case RunKind::faulted:
    case RunKind::workerFailed: return aboutFailedFault;
    // Every other kind, such as a module that did not load, is answered as a module failure.
    default: return aboutFailedModule;
  }
}

// Success is the cleared record: an empty text and no fault details.
void ErrorReport::succeeded() { info_ = filterhost_error_info{}; }

void ErrorReport::fail(FilterHostResult result, const char* format, ...) {
  // Cleared before the text is formatted, so the arguments must not point into info_ itself.
  info_ = filterhost_error_info{};
  info_.result = static_cast<int>(result);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(info_.text, sizeof info_.text, format, arguments);
  va_end(arguments);
}

void ErrorReport::outOfMemory() { fail(FilterHostResult::outOfMemory, "out of memory"); }

void ErrorReport::pluginError(const char* name, int selector, int code, const char* message) {
  // Tested before the message, so a cancelled filter is reported as cancelled even if it also left
  // a text.
  if (code == userCanceledErr) {
    fail(FilterHostResult::cancelled, "filter '%s' was cancelled", name);
  } else if (message != nullptr && *message != '\0') {
    fail(FilterHostResult::pluginError, "filter '%s' failed: %s (the plug-in reported error %d)", name, message, code);
  } else {
    fail(FilterHostResult::pluginError, "filter '%s' failed: the plug-in reported error %d", name, code);
  }
  // Has to come after fail(), which clears the record and would wipe these two fields.
  info_.pluginError = code;
  info_.selector = selector;
}

void ErrorReport::pluginFault(const char* name, int selector, const FaultDetails& fault, bool inWorker) {
  char kind[128];
  describeKind(fault, kind, sizeof kind);
  info_ = filterhost_error_info{};
  info_.result = static_cast<int>(FilterHostResult::pluginFault);
  info_.selector = selector;
  info_.exceptionCode = fault.code;
  info_.faultAddress = static_cast<uintptr_t>(fault.address);
  char where[400] = {};
  // The place is given as module and offset when the module is known, otherwise as a bare address,
  // and is left out when there is neither. Offset 0x1A2B in x.8bf reads " at x.8bf+0x1A2B".
  if (!fault.module.empty()) {
    copyText(info_.faultModule, sizeof info_.faultModule, fault.module.c_str());
    info_.faultOffset = fault.offset;
    // Uses the copy in the record, so the text and the faultModule field show the same name, even
    // a shortened one.
    std::snprintf(where, sizeof where, " at %s+0x%llX", info_.faultModule, info_.faultOffset);
  } else if (fault.address != 0) {
    std::snprintf(where, sizeof where, " at 0x%llX", info_.faultAddress);
  }
  const char* process = inWorker ? " in its worker process" : "";
  // The process note follows the file name directly, as in "in x.8bf in its worker process";
  // without a file the next branch has to supply its own comma.
  if (!fault.pluginFile.empty()) {
    std::snprintf(info_.text, sizeof info_.text, "filter '%s' crashed (%s%s, in %s%s)", name, kind, where,
                  fault.pluginFile.c_str(), process);
  } else if (inWorker) {
    std::snprintf(info_.text, sizeof info_.text, "filter '%s' crashed (%s%s, in its worker process)", name, kind,
                  where);
  } else {
    std::snprintf(info_.text, sizeof info_.text, "filter '%s' crashed (%s%s)", name, kind, where);
  }
}

void ErrorReport::describe(const RunOutcome& outcome, const char* name, const char* loadNote) {
  // There is no default case, so the compiler can warn when a new RunKind is not handled.
  switch (outcome.kind) {
    case RunKind::completed: succeeded(); return;
    case RunKind::pluginError:
      pluginError(name, outcome.selector, outcome.pluginError,
                  outcome.detail.empty() ? nullptr : outcome.detail.c_str());
      return;
    case RunKind::faulted:
      // In this process a damaged heap ends it; a worker has been ended already.
      if (!outcome.inWorker) host::heapfault::endIfHeapCorruption(outcome.fault.code, outcome.fault.address);
      pluginFault(name, outcome.selector, outcome.fault, outcome.inWorker);
      return;
    case RunKind::quarantined:
      fail(FilterHostResult::pluginFault,
           "filter '%s' crashed in an earlier run and is not run again until the filters are reloaded", name);
      return;
    case RunKind::noEntryPoint:
      // loadNote is joined on without a space, so it must bring its own separator.
      fail(FilterHostResult::notFound, "filter '%s': its module could not be loaded%s", name, loadNote);
      return;
    case RunKind::modeNotTaken:
      fail(FilterHostResult::refusedArgument,
           "filter '%s' takes no image mode this image can be given in (an RGB image to a filter that takes only "
           "grey), or says it cannot filter such an image (with a selection, with transparency)",
           name);
      return;
    case RunKind::imageTooLarge:
      fail(FilterHostResult::imageTooLarge,
           "filter '%s' cannot take images wider or taller than 32767 pixels (it does not use 32-bit coordinates)",
           name);
      return;
    case RunKind::outOfMemory: outOfMemory(); return;
    case RunKind::workerFailed:
    case RunKind::workerUnavailable:
      fail(FilterHostResult::workerFailed, "filter '%s' failed: %s", name, outcome.detail.c_str());
      return;
    case RunKind::refusedImage:
      // A refusal that says why: the image is beyond what the filter's process takes.
      if (!outcome.detail.empty()) {
        // The detail continues the sentence after the filter's name, so it has to be worded as a
        // predicate.
        fail(FilterHostResult::refusedArgument, "filter '%s' %s", name, outcome.detail.c_str());
        return;
      }
      // Without a detail, a refused image is reported like the general refusals below.
      [[fallthrough]];
    case RunKind::malformed:
    case RunKind::noInstance:
    case RunKind::failed:
    case RunKind::busy:
      // A worker's refusals of what this library asked are its own faults, not the caller's.
      if (outcome.inWorker) {
        // The worker is tested first, so its noInstance or busy is not told to the caller as a
        // state of this process.
        fail(FilterHostResult::refusedArgument, "filter '%s' was refused by its worker process", name);
      } else if (outcome.kind == RunKind::noInstance) {
        fail(FilterHostResult::notFound, "filter '%s' is no longer loaded", name);
      } else if (outcome.kind == RunKind::busy) {
        fail(FilterHostResult::refusedArgument, "a filter is running already");
      } else {
        fail(FilterHostResult::refusedArgument, "the image is refused");
      }
      return;
  }
  // Each case above returns, so this is reached only by a kind that has no case.
  fail(FilterHostResult::refusedArgument, "filter '%s' was refused", name);
}

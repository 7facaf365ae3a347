// A plug-in that damaged this process's heap leaves a process in which nothing can be trusted to
// run, not even the code that would report it: under Wine the next allocation faults inside the
// heap code while it holds the heap's lock, and the platform's crash handling then waits on that
// lock for good. Once plug-in code has run in this process, a last-resort exception filter ends
// the process at once, with exit code 1 and one line on standard error, when an exception nobody
// handled was raised in the heap code or reports heap corruption; every other exception goes on
// to the filter the application had. The line is written without touching the heap.
#ifndef FILTERHOST_HOST_HEAPFAULTREPORT_H
#define FILTERHOST_HOST_HEAPFAULTREPORT_H

#include <cstdint>

namespace host::heapfault {

// Before plug-in code runs in this process: keeps the filter's name for the line, and installs
// the filter the first time.
void noteInProcessCall(const char* filterName) noexcept;

// A fault a guarded call caught that reports heap corruption ends the process as above.
void endIfHeapCorruption(uint32_t code, uint64_t address) noexcept;

}  // namespace host::heapfault

#endif

// The worker's look at the plug-in's windows during a run under the library's limit of silence:
// while a window of the run's thread shows (the plug-in's dialog, or a box it opened), every look
// counts as a sign of life in the block the library reads, as the watchdog of a run in the
// library's process counts it. One thread for the worker's life, made at the first such run:
// a thread's start per run would cost each run more than its round trip.
#ifndef FILTERHOST_WORKER_WINDOWWATCH_H
#define FILTERHOST_WORKER_WINDOWWATCH_H

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace worker::windowwatch {

// Looks every intervalMs at runThread's windows, raising *signs while one shows, until end().
// False when the watch's thread could not be made (the run then goes unwatched: its dialog's
// time counts).
bool begin(DWORD runThread, std::atomic<uint32_t>* signs, DWORD intervalMs);
// No look is under way once it returns, and none comes until the next begin.
void end();

// Ends a watch begun, at the end of a scope.
class Scope {
 public:
  Scope(DWORD runThread, std::atomic<uint32_t>* signs, DWORD intervalMs)
      : begun_(signs != nullptr && begin(runThread, signs, intervalMs)) {}
  ~Scope() {
    if (begun_) end();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  bool begun_;
};

}  // namespace worker::windowwatch

#endif

// The small block a worker and the library share during a run, beside the image: the plug-in's
// latest progress figures, which the worker writes and the library passes on to the application
// from its own thread; the count of the plug-in's abort tests, on which the library asks the
// application's abort callback; the cancel flag, which the library raises and the plug-in's
// abort test and tile requests in the worker read; and the count of the image's rows the library
// has copied into the section so far, which the worker's tile reads wait for, so that the copy
// goes on while the plug-in starts and works on the first rows; and the count of the plug-in's
// signs of life (its callbacks, and the worker's looks at a window of its own while one shows),
// by which the library tells a hung plug-in from a slow one or one whose dialog is open. Shared memory, so that neither
// side waits for the other and a plug-in that tests for a stop on every row costs no round trip.
#ifndef FILTERHOST_ISOLATION_WORKERCONTROL_H
#define FILTERHOST_ISOLATION_WORKERCONTROL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

struct WorkerControl {
  std::atomic<int32_t> progressDone;      // 0x00
  std::atomic<int32_t> progressTotal;     // 0x04
  std::atomic<uint32_t> progressReports;  // 0x08: raised after each report, so a new one shows
  std::atomic<bool> cancel;               // 0x0C: once raised, the run stops
  std::atomic<uint32_t> abortTests;       // 0x10: raised at each abort test of the plug-in, for
                                          // the library to ask the application's abort callback
  std::atomic<int32_t> rowsReady;         // 0x14: rows of the section's image copied in so far
  std::atomic<uint32_t> signs;            // 0x18: raised at each sign of life of the plug-in

  // Before a run: no report yet, no cancel, no row copied in.
  void reset() {
    rowsReady.store(0, std::memory_order_relaxed);
    progressDone.store(0, std::memory_order_relaxed);
    progressTotal.store(0, std::memory_order_relaxed);
    progressReports.store(0, std::memory_order_release);
    abortTests.store(0, std::memory_order_relaxed);
    signs.store(0, std::memory_order_relaxed);
    cancel.store(false, std::memory_order_release);
  }
  // The worker's report of done of total.
  void report(int32_t done, int32_t total) {
    progressDone.store(done, std::memory_order_relaxed);
    progressTotal.store(total, std::memory_order_relaxed);
    progressReports.fetch_add(1, std::memory_order_release);
  }
};

// The same layout in the 32-bit and the 64-bit worker, and no lock behind any field.
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);
static_assert(offsetof(WorkerControl, progressTotal) == 0x04 && offsetof(WorkerControl, progressReports) == 0x08 &&
              offsetof(WorkerControl, cancel) == 0x0C && offsetof(WorkerControl, abortTests) == 0x10 &&
              offsetof(WorkerControl, rowsReady) == 0x14 && offsetof(WorkerControl, signs) == 0x18 &&
              sizeof(WorkerControl) == 28);

inline constexpr size_t workerControlBytes = 4096;

#endif

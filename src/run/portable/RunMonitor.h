// What the application hears of a run and how it stops one: its progress callback, its abort
// callback and a cancel flag that any thread may raise. No Windows here: the rules are tested natively.
#ifndef FILTERHOST_RUN_RUNMONITOR_H
#define FILTERHOST_RUN_RUNMONITOR_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// The application's callbacks, as a host object holds them. Either may be null.
struct RunCallbacks {
  // done of total (0 <= done <= total, total >= 1) for the named filter.
  void (*progress)(void* user, const char* filterName, int done, int total) = nullptr;
  void* progressUser = nullptr;
  // Non-zero asks the running filter to stop.
  int (*abort)(void* user) = nullptr;
  void* abortUser = nullptr;
};

// One run's view of those callbacks. Every report and answer of the run goes through it.
//
// Progress: the first report is 0 of 1; between it and the last come the plug-in's own figures,
// clamped to 0..total, figures with a total below 1 dropped, and at most one report per
// minimumInterval, so that a plug-in reporting every row cannot slow the run down with the
// application's drawing. The last report comes when the run is over: total of total (1 of 1 when
// the plug-in never reported) for a completed run; for any other the last figures once more, so
// that a bar stops where the run stopped instead of jumping to the end.
//
// Cancel: once the abort callback has said stop or the flag is up, the run is cancelled for good;
// every later abort test answers stop without asking the application again.
//
// Signs of life: the start, every progress report, abort test and stop check (the tile requests
// make one) note the time, which a watchdog on another thread reads (silentFor) to tell a hung
// plug-in from a slow one; a monitor in a worker also counts them in a block the library reads.
class RunMonitor {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration minimumInterval = std::chrono::milliseconds(33);

  // cancelFlag may be null; it must outlive the monitor. The flag is read, never cleared here.
  RunMonitor(const RunCallbacks& callbacks, const std::atomic<bool>* cancelFlag, std::string filterName);

  void started(Clock::time_point now);
  void pluginProgress(int32_t done, int32_t total, Clock::time_point now);
  // The end report; only the first call of a run makes it.
  void ended(bool completed);

  // The plug-in's abort test: the flag first, then the application's callback.
  bool pluginTestsAbort();
  // A stop the plug-in has not asked about: the flag only (the callback answers abort tests).
  bool stopRequested();
  bool cancelled() const { return cancelled_; }

  // A sign of life from outside the callbacks (the plug-in's own dialog is open); any thread.
  void alive(Clock::time_point now) noexcept;
  // How long since the last sign of life; any thread.
  Clock::duration silentFor(Clock::time_point now) const noexcept;
  // Every sign of life from now on also raises *signs (null: none), which must outlive the run.
  void countSignsIn(std::atomic<uint32_t>* signs) noexcept { signs_ = signs; }

  const std::string& filterName() const { return filterName_; }

 private:
  void deliver(int done, int total);

  RunCallbacks callbacks_;
  const std::atomic<bool>* cancelFlag_;
  std::string filterName_;
  bool cancelled_ = false;
  bool reported_ = false;  // a report has gone out, so lastReport_ means something
  bool ended_ = false;
  Clock::time_point lastReport_{};
  int lastDone_ = 0;  // the last figures delivered
  int lastTotal_ = 1;
  int latestTotal_ = 0;  // the plug-in's latest total, delivered or not; 0 before any
  std::atomic<Clock::rep> lastSign_{Clock::now().time_since_epoch().count()};
  std::atomic<uint32_t>* signs_ = nullptr;
};

#endif

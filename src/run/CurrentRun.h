// The one place the plug-in's callbacks reach the run in progress from. The thread that runs the
// plug-in holds its run in a slot of its own; a thread the plug-in started itself finds the
// process's run, there being one at a time (the library serves one call at a time).
#ifndef FILTERHOST_RUN_CURRENTRUN_H
#define FILTERHOST_RUN_CURRENTRUN_H

struct RunContext;

// The run whose plug-in this thread is calling; for a thread the library does not run plug-ins
// on, the run in progress in the process. Null outside a run, and during a restore.
RunContext* currentRun() noexcept;

// True while any thread of the process is in a run: a second one is refused.
bool runInProgress() noexcept;

// Makes context the current run for its length, on this thread and for the process.
class CurrentRunScope {
 public:
  explicit CurrentRunScope(RunContext& context) noexcept;
  ~CurrentRunScope();
  CurrentRunScope(const CurrentRunScope&) = delete;
  CurrentRunScope& operator=(const CurrentRunScope&) = delete;

 private:
  RunContext* previousOfThread_;
  RunContext* previousOfProcess_;
};

#endif

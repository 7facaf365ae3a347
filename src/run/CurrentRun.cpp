// The current run's two slots: the running thread's own, and the process's for the plug-in's
// own threads. Both change only on the running thread, at the start and end of a run.
#include "run/CurrentRun.h"

#include <atomic>

namespace {

thread_local RunContext* runOfThread = nullptr;
std::atomic<RunContext*> runOfProcess{nullptr};

}  // namespace

RunContext* currentRun() noexcept {
  RunContext* own = runOfThread;
  return own != nullptr ? own : runOfProcess.load(std::memory_order_acquire);
}

bool runInProgress() noexcept { return runOfProcess.load(std::memory_order_acquire) != nullptr; }

CurrentRunScope::CurrentRunScope(RunContext& context) noexcept
    : previousOfThread_(runOfThread), previousOfProcess_(runOfProcess.load(std::memory_order_relaxed)) {
  runOfThread = &context;
  runOfProcess.store(&context, std::memory_order_release);
}

CurrentRunScope::~CurrentRunScope() {
  runOfProcess.store(previousOfProcess_, std::memory_order_release);
  runOfThread = previousOfThread_;
}

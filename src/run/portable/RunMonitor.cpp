// The rules of progress reports and cancel requests during one run.
#include "run/portable/RunMonitor.h"

#include <algorithm>
#include <utility>

// The cancel flag is held by pointer, so it must outlive the monitor; null means no flag is
// polled.
RunMonitor::RunMonitor(const RunCallbacks& callbacks, const std::atomic<bool>* cancelFlag, std::string filterName)
    : callbacks_(callbacks), cancelFlag_(cancelFlag), filterName_(std::move(filterName)) {}

// Records the figures even without a callback, since pluginProgress compares against them and
// ended repeats them.
void RunMonitor::deliver(int done, int total) {
  lastDone_ = done;
  lastTotal_ = total;
  if (callbacks_.progress == nullptr) return;
  callbacks_.progress(callbacks_.progressUser, filterName_.c_str(), done, total);
}

void RunMonitor::alive(Clock::time_point now) noexcept {
  lastSign_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  // Release order lets a thread that acquires the new count also see the time stored above.
  if (signs_ != nullptr) signs_->fetch_add(1, std::memory_order_release);
}

RunMonitor::Clock::duration RunMonitor::silentFor(Clock::time_point now) const noexcept {
  const Clock::duration since = now.time_since_epoch() - Clock::duration(lastSign_.load(std::memory_order_relaxed));
  // A sign later than the caller's now counts as zero silence, not a negative duration.
  return since.count() > 0 ? since : Clock::duration::zero();
}

void RunMonitor::started(Clock::time_point now) {
  alive(now);
  reported_ = true;
  lastReport_ = now;
  deliver(0, 1);
}

void RunMonitor::pluginProgress(int32_t done, int32_t total, Clock::time_point now) {
  alive(now);
  if (total < 1) return;  // no figure a percentage can be made of
  const int clamped = static_cast<int>(std::clamp<int32_t>(done, 0, total));
  // Stored before the early returns, so ended uses the newest total even when this report is
  // dropped.
  latestTotal_ = static_cast<int>(total);
  if (clamped == lastDone_ && total == lastTotal_) return;
  if (reported_ && now - lastReport_ < minimumInterval) return;
  reported_ = true;
  lastReport_ = now;
  deliver(clamped, static_cast<int>(total));
}

void RunMonitor::ended(bool completed) {
  if (ended_) return;
  ended_ = true;
  if (!completed) {
    deliver(lastDone_, lastTotal_);
    return;
  }
  // After a last report of 150 of 200 this delivers 200 of 200; with no usable total, 1 of 1.
  const int total = latestTotal_ > 0 ? latestTotal_ : 1;
  deliver(total, total);
}

bool RunMonitor::stopRequested() {
  alive(Clock::now());
  // Cancellation latches: clearing the flag later does not undo it.
  if (!cancelled_ && cancelFlag_ != nullptr && cancelFlag_->load(std::memory_order_acquire)) cancelled_ = true;
  return cancelled_;
}

bool RunMonitor::pluginTestsAbort() {
  // Once cancelled, the abort callback is not asked again.
  if (stopRequested()) return true;
  if (callbacks_.abort != nullptr && callbacks_.abort(callbacks_.abortUser) != 0) cancelled_ = true;
  return cancelled_;
}

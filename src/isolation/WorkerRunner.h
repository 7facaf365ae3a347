// Calls plug-ins in a worker process of one address size: the instance's RemoteInstance carries
// the call there, the plug-in's progress comes back while it runs and the application's cancel
// goes to it. One serves every instance of its worker.
#ifndef FILTERHOST_ISOLATION_WORKERRUNNER_H
#define FILTERHOST_ISOLATION_WORKERRUNNER_H

#include <memory>

#include "engine/InstanceRunner.h"
#include "isolation/WorkerProcess.h"

class WorkerRunner final : public InstanceRunner {
 public:
  explicit WorkerRunner(int addressBits) : worker_(std::make_shared<WorkerProcess>(addressBits)) {}

  // The pixels change only when the run completed; an image above what a section takes is
  // refused before the worker hears of it. A worker that crashed, hung or exited gives
  // workerFailed.
  RunOutcome run(FilterInstance& instance, const run::pixels::ImageView& image, const RunnerCall& call) override;
  RunOutcome restore(FilterInstance& instance, const SavedSettings& settings, const RunnerCall& call) override;
  // A plug-in that crashes there takes only the worker with it.
  AboutResult about(const std::string& modulePath, const std::string& entryPoint, const RunnerCall& call) override;
  // The block as the worker last reported it.
  suites::parameterblock::Settings settingsToSave(const FilterInstance& instance) const override;
  bool inWorker() const override { return true; }

  const std::shared_ptr<WorkerProcess>& worker() const { return worker_; }

 private:
  // The run itself, between the application's start and end reports.
  RunOutcome carry(FilterInstance& instance, const run::pixels::ImageView& image, const RunnerCall& call);

  std::shared_ptr<WorkerProcess> worker_;
};

#endif

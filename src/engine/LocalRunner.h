// Calls plug-ins in the library's own process, on the plug-in stack, with the run watched by the
// application's watchdog. One serves every instance of this process.
#ifndef FILTERHOST_ENGINE_LOCALRUNNER_H
#define FILTERHOST_ENGINE_LOCALRUNNER_H

#include <memory>

#include "engine/InstanceRunner.h"

class LocalRunner final : public InstanceRunner {
 public:
  RunOutcome run(FilterInstance& instance, const run::pixels::ImageView& image, const RunnerCall& call) override;
  RunOutcome restore(FilterInstance& instance, const SavedSettings& settings, const RunnerCall& call) override;
  AboutResult about(const std::string& modulePath, const std::string& entryPoint, const RunnerCall& call) override;
  suites::parameterblock::Settings settingsToSave(const FilterInstance& instance) const override;
  bool inWorker() const override { return false; }
};

// The process's one local runner.
std::shared_ptr<InstanceRunner> localRunner();

#endif

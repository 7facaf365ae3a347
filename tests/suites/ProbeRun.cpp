// The probe's run: the real DLL loads the fixture folder and runs the filter through the C
// interface; the test then finds the same loaded module and reads the record the probe kept.
#include "ProbeRun.h"

#include <vector>

#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace probe {

ProbeRun& ProbeRun::get() {
  static ProbeRun run;
  return run;
}

ProbeRun::ProbeRun() {
  auto* host = filterhost_create();
  host_ = host;
  const std::string folder = testsupport::fixtureFolder("suite-probe");
  filterhost_load_filters(host, folder.c_str());
  if (filterhost_filter_count(host) != 1) {
    failure_ = "the probe folder " + folder + " gave no single filter";
    return;
  }
  if (!filterhost_select_filter(host, 0)) {
    failure_ = "selecting the probe failed";
    return;
  }
  if (!runOnce()) {
    failure_ = "the probe's run failed";
    return;
  }
  // The run loaded the module as an instance that stays loaded; this finds the same module.
  module_ = LoadLibraryA(filterhost_filter_module_at(host, 0));
  auto recordBytes =
      reinterpret_cast<ProbeRecordBytes>(reinterpret_cast<void*>(GetProcAddress(module_, probeRecordBytesName)));
  setPaintJob_ =
      reinterpret_cast<ProbeSetPaintJob>(reinterpret_cast<void*>(GetProcAddress(module_, probeSetPaintJobName)));
  paintResult_ =
      reinterpret_cast<ProbePaintResult>(reinterpret_cast<void*>(GetProcAddress(module_, probePaintResultName)));
  if (recordBytes == nullptr || setPaintJob_ == nullptr || paintResult_ == nullptr) {
    failure_ = "the probe's exports are missing";
    return;
  }
  record_ = recordBytes();
  ready_ = true;
}

bool ProbeRun::runOnce() {
  std::vector<unsigned char> pixels(2 * 2 * 3, 0x80);
  filterhost_image image{static_cast<int>(pixels.size()), 2, 2, pixels.data()};
  return filterhost_reapply(static_cast<filterhost_host*>(host_), &image) == 1;
}

int ProbeRun::paintDuringRun(const ProbePaintJob& job) {
  constexpr int noRun = 1 << 20;
  if (!ready_) return noRun;
  setPaintJob_(&job);
  const bool ran = runOnce();
  setPaintJob_(nullptr);
  return ran ? paintResult_() : noRun;
}

}  // namespace probe

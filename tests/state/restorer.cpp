// The second process of the cross-process test: restores a blob file written by the first,
// reapplies the filter to the standard test image, and writes what it got.
//   state_restorer <plug-in folder> <blob file> <output file> <module file name or ->
// The output file holds the image bytes; <output file>.selectors the selectors of the restore
// and of the run. Exit code 0 on success, 10 + |setState result|, or 20 for a failed reapply.
// The module is a state probe or the descriptor keeper, held loaded here to read its log; with -
// (any other plug-in) no selectors are recorded.
#include <cstdio>
#include <cstring>
#include <string>

#include "DescriptorKeeper.h"
#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;
using namespace testsupport;

namespace {
std::string listed(const int32_t* selectors, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += (text.empty() ? "" : ",") + std::to_string(selectors[i]);
  return text;
}

// The selectors a fixture module recorded, from whichever log it exports.
struct Recorder {
  explicit Recorder(const std::string& path) : module(path.empty() ? nullptr : LoadLibraryA(path.c_str())) {
    if (module == nullptr) return;
    if (auto probe =
            reinterpret_cast<ProbeLogAccess>(reinterpret_cast<void*>(GetProcAddress(module, "StateProbeLog")))) {
      probeLog = probe();  // its defaults differ from the settings the first process chose
    } else if (auto keeper = reinterpret_cast<KeeperLogAccess>(
                   reinterpret_cast<void*>(GetProcAddress(module, "DescriptorKeeperLog")))) {
      keeperLog = keeper();
      keeperLog->choice = 1234;
    }
  }
  std::string selectors() const {
    if (probeLog != nullptr) return listed(probeLog->sequence, probeLog->sequenceLength);
    if (keeperLog != nullptr) return listed(keeperLog->sequence, keeperLog->sequenceLength);
    return "?";
  }
  void clear() const {
    if (probeLog != nullptr) probeLog->sequenceLength = 0;
    if (keeperLog != nullptr) keeperLog->sequenceLength = 0;
  }
  HMODULE module;
  ProbeLog* probeLog = nullptr;
  KeeperLog* keeperLog = nullptr;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  // A session of its own: the fixtures' logs here (and in its workers) are not the first
  // process's.
  SetEnvironmentVariableA("FILTERHOST_FIXTURE_SESSION", std::to_string(GetCurrentProcessId()).c_str());
  const std::string output = argv[3];
  const std::vector<unsigned char> blob = readFile(argv[2]);
  if (blob.empty()) return 3;

  const bool recorded = std::string(argv[4]) != "-";
  const Recorder recorder(recorded ? std::string(argv[1]) + "\\" + argv[4] : std::string());
  if (recorded && recorder.module == nullptr) return 6;
  Host host;
  filterhost_load_filters(host.handle, argv[1]);
  const int restored = filterhost_set_state(host.handle, blob.data());
  if (restored != 0) return 10 - restored;
  const std::string restoreSelectors = recorder.selectors();

  recorder.clear();
  Image image;
  if (filterhost_reapply(host.handle, &image.view) != 1) return 20;
  const std::string text = "restore " + restoreSelectors + "; run " + recorder.selectors();
  if (!writeFile(output, image.bytes)) return 4;
  if (!writeFile(output + ".selectors", std::vector<unsigned char>(text.begin(), text.end()))) return 5;
  return 0;
}

// The second process of the cross-process test: restores a blob file written by the first,
// reapplies the filter to the standard test image, and writes what it got.
//   state_restorer <plug-in folder> <blob file> <output file>
// The output file holds the image bytes; <output file>.selectors the selectors of the restore
// and of the run. Exit code 0 on success, 10 + |setState result|, or 20 for a failed reapply.
#include <cstdio>
#include <string>

#include "StateSupport.h"

using namespace statetest;

namespace {
std::string listed(const std::vector<int>& selectors) {
  std::string text;
  for (int selector : selectors) text += (text.empty() ? "" : ",") + std::to_string(selector);
  return text;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string output = argv[3];
  const std::vector<unsigned char> blob = readFile(argv[2]);
  if (blob.empty()) return 3;

  ProbeModule probe("hold400.8bf");  // its defaults differ from the settings the first process chose
  Host host;
  filterhost_load_filters(host.handle, argv[1]);
  const int restored = filterhost_set_state(host.handle, blob.data());
  if (restored != 0) return 10 - restored;
  const std::string restoreSelectors = listed(probe.selectors());

  probe.clear();
  Image image;
  if (filterhost_reapply(host.handle, &image.view) != 1) return 20;
  const std::string text = "restore " + restoreSelectors + "; run " + listed(probe.selectors());
  if (!writeFile(output, image.bytes)) return 4;
  if (!writeFile(output + ".selectors", std::vector<unsigned char>(text.begin(), text.end()))) return 5;
  return 0;
}

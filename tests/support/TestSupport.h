// Helpers shared by the Wine tests: where the built fixtures lie, and a fresh host object.
#ifndef FILTERHOST_TESTS_SUPPORT_TESTSUPPORT_H
#define FILTERHOST_TESTS_SUPPORT_TESTSUPPORT_H

#include <memory>
#include <string>

#include "filterhost/FilterHost.h"

namespace testsupport {

// The folder of the running test executable (build/bin), without a trailing backslash.
std::string binFolder();
// build/fixtures/<name>: the folder into which filterhost_add_plugin puts fixture modules.
std::string fixtureFolder(const std::string& name);
// A new, empty scratch folder under the build tree's temp area, unique per call.
std::string scratchFolder(const std::string& hint);
// Copies a file; true on success.
bool copyFile(const std::string& from, const std::string& to);

struct HostDeleter {
  void operator()(FilterHost* host) const { delete host; }
};
using HostPtr = std::unique_ptr<FilterHost, HostDeleter>;
inline HostPtr newHost() { return HostPtr(getFilterHost()); }

}  // namespace testsupport

#endif

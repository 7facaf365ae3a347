// Helpers shared by the Wine tests: where the built fixtures and the sample filters lie, scratch
// folders and whole files, the saved-state restorer in a second process, and a fresh host object.
#ifndef FILTERHOST_TESTS_SUPPORT_TESTSUPPORT_H
#define FILTERHOST_TESTS_SUPPORT_TESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "filterhost/FilterHost.h"

namespace testsupport {

// The folder of the running test executable (build/bin), without a trailing backslash.
std::string binFolder();
// build/fixtures/<name>: the folder into which filterhost_add_plugin puts fixture modules.
std::string fixtureFolder(const std::string& name);
// A new, empty scratch folder under the build tree's temp area, unique per call.
std::string scratchFolder(const std::string& hint);
// build/plugins: the sample filters, beside build/bin.
std::string samplePluginFolder();
// The published plug-ins of shared/peers beside the checkout (FILTERHOST_PEERS_DIR of the build):
// its "32" or "64" folder as a Windows path, "" when that folder is not there.
std::string peersFolder(int addressBits);
// True under CI=true, where missing published plug-ins fail the tests that need them: a test
// that skips there would leave CI green without ever running a real plug-in.
bool peersRequired();

// Copies a file; true on success.
bool copyFile(const std::string& from, const std::string& to);
// Writes bytes as the whole file; true on success.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
// The whole file; empty when it cannot be read.
std::vector<unsigned char> readFile(const std::string& path);

// Runs state_restorer.exe (tests/state/restorer.cpp) in a second process: it loads the filters
// of pluginFolder, restores blobFile, reapplies it to its standard picture and writes the
// output to outputFile; module is the file name that the restored filter must come from, or
// "-". Its exit code (0 on success); -1 when it could not be started, or when it was still
// running after timeoutMilliseconds (a dialog nobody answers) and was ended.
int runRestorer(const std::string& pluginFolder, const std::string& blobFile, const std::string& outputFile,
                const std::string& module, unsigned long timeoutMilliseconds);

struct HostDeleter {
  void operator()(FilterHost* host) const { delete host; }
};
using HostPtr = std::unique_ptr<FilterHost, HostDeleter>;
inline HostPtr newHost() { return HostPtr(getFilterHost()); }

}  // namespace testsupport

// Ends the test when the published plug-ins of that address size are absent: skipped on a
// developer's machine, failed under CI=true.
#define FILTERHOST_REQUIRE_PEERS(addressBits)                                                        \
  do {                                                                                               \
    if (::testsupport::peersFolder(addressBits).empty()) {                                           \
      if (::testsupport::peersRequired()) FAIL() << "CI=true and no shared/peers/" << (addressBits); \
      GTEST_SKIP() << "no shared/peers/" << (addressBits) << " beside the checkout";                 \
    }                                                                                                \
  } while (0)

#endif

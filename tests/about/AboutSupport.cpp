// The about fixtures' folder and log.
#include "AboutSupport.h"

#include <windows.h>

#include <cstring>

#include "support/TestSupport.h"

namespace about {

// Loads the fixture module into the test process and hands out the log it exports, so that a test
// can tell which calls reached this process's copy, and finds a filter's catalog index by its
// name.
std::string fixtureFolder() { return testsupport::fixtureFolder("about"); }

AboutFixtureLog& fixtureLog() {
  static HMODULE module = LoadLibraryA((fixtureFolder() + "\\AboutFixtures.8bf").c_str());
  // Keeps the returned reference valid when the module or its export is not found: callers then
  // read a zeroed log.
  static AboutFixtureLog missing{};
  auto function =
      module ? reinterpret_cast<AboutFixtureLogFunction>(reinterpret_cast<void*>(GetProcAddress(module, "fixtureLog")))
             : nullptr;
  return function ? *function() : missing;
}

void clearFixtureLog() { std::memset(&fixtureLog(), 0, sizeof(AboutFixtureLog)); }

int indexOf(filterhost_host* host, const char* name) {
  const int count = filterhost_filter_count(host);
  for (int index = 0; index < count; ++index) {
    if (std::strcmp(filterhost_filter_name_at(host, index), name) == 0) return index;
  }
  return -1;
}

}  // namespace about

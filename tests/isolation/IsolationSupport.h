// Shared by the out-of-process tests: fixture folders of both address sizes, an image with a
// pattern, and running a filter by name on a host object.
#ifndef FILTERHOST_TESTS_ISOLATION_ISOLATIONSUPPORT_H
#define FILTERHOST_TESTS_ISOLATION_ISOLATIONSUPPORT_H

#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"

namespace isolation {

// <build>/fixtures/isolation, and its 32-bit twin from the worker's sub-build.
std::string hostileFolder(int addressBits);
// The sample plug-ins, 64-bit or 32-bit.
std::string samplePluginFolder(int addressBits);
// ../shared/peers/<32|64> beside the checkout; "" when absent.
std::string peerFolder(int addressBits);
bool fileExists(const std::string& path);

struct Picture {
  int rows;
  int columns;
  std::vector<unsigned char> pixels;
  filterhost_image image() { return {static_cast<int>(pixels.size()), rows, columns, pixels.data()}; }
};
// A picture whose every byte differs from its neighbours'.
Picture patterned(int rows, int columns);

// The catalog index of the first filter called name, or -1.
int indexOf(filterhost_host* host, const std::string& name);
// Selects the filter called name and runs it on picture; 1 when it ran.
int applyByName(filterhost_host* host, const std::string& name, Picture& picture);

}  // namespace isolation

#endif

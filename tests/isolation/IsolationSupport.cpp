/*
 * Composes the folders the isolation tests load plug-ins from, for either address size, and builds
 * a test picture and runs a named filter on it through the C interface.
 */
#include "isolation/IsolationSupport.h"

#include <windows.h>

#include "support/TestSupport.h"

namespace isolation {
namespace {
std::string buildFolder() {
  // The parent of the bin folder; a path without any separator comes back whole, since substr then
  // gets npos.
  const std::string bin = testsupport::binFolder();
  return bin.substr(0, bin.find_last_of("\\/"));
}
}  // namespace

std::string hostileFolder(int addressBits) {
  return addressBits == 32 ? buildFolder() + "\\worker32\\fixtures\\isolation"
                           : testsupport::fixtureFolder("isolation");
}

std::string samplePluginFolder(int addressBits) {
  return buildFolder() + (addressBits == 32 ? "\\worker32\\plugins" : "\\plugins");
}

std::string peerFolder(int addressBits) { return testsupport::peersFolder(addressBits); }

// True for a folder as well as a file.
bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Picture patterned(int rows, int columns) {
  Picture picture{rows, columns, std::vector<unsigned char>(static_cast<size_t>(rows) * columns * 3)};
  // Neighbours differ by 7 or 8 modulo 256, and i / 251 keeps the pattern from repeating every 256
  // bytes: byte 0 is 0, byte 256 is 1.
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return picture;
}

int indexOf(filterhost_host* host, const std::string& name) {
  for (int index = 0; index < filterhost_filter_count(host); ++index) {
    if (name == filterhost_filter_name_at(host, index)) return index;
  }
  return -1;
}

int applyByName(filterhost_host* host, const std::string& name, Picture& picture) {
  const int index = indexOf(host, name);
  if (index < 0 || !filterhost_select_filter(host, index)) return 0;
  // The image points into picture.pixels, so the result lands in the caller's picture.
  filterhost_image image = picture.image();
  return filterhost_reapply(host, &image);
}

}  // namespace isolation

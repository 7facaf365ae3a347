#include "support/TestSupport.h"

#include <windows.h>

#include <atomic>

namespace testsupport {

std::string binFolder() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/"));
}

std::string fixtureFolder(const std::string& name) {
  std::string bin = binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\fixtures\\" + name;
}

std::string scratchFolder(const std::string& hint) {
  static std::atomic<int> counter{0};
  std::string bin = binFolder();
  std::string root = bin.substr(0, bin.find_last_of("\\/")) + "\\scratch";
  CreateDirectoryA(root.c_str(), nullptr);
  // Process ids come back in later runs: only a folder this call made is fresh and empty.
  for (;;) {
    std::string folder = root + "\\" + hint + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(counter++);
    if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) return folder;
  }
}

bool copyFile(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

}  // namespace testsupport

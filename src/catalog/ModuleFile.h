// The bytes of one module file for the scan, read as data. Under Wine every file call is a round
// trip to the server, so a file of ordinary size is read whole in one call into a buffer the
// scan reuses; only a large one is mapped, so that just the pages the readers touch are read.
#ifndef FILTERHOST_CATALOG_MODULEFILE_H
#define FILTERHOST_CATALOG_MODULEFILE_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/Win32Handles.h"

namespace catalog {

class ModuleFile {
 public:
  // buffer: the scan's reusable buffer, which holds the bytes of a file that is read whole.
  explicit ModuleFile(std::vector<std::byte>& buffer) : buffer_(buffer) {}
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  // Opens the file and makes its bytes available; false with the platform's error code when it
  // cannot be read. listedSize is the size the folder listing gave, which saves asking again.
  bool open(const std::wstring& path, uint64_t listedSize, DWORD* error);
  std::span<const std::byte> bytes() const { return bytes_; }

 private:
  bool map(DWORD* error);

  std::vector<std::byte>& buffer_;
  // Declared in the order they are made, so that they are released view first.
  support::win32::FileHandle file_;
  support::win32::KernelHandle mapping_;
  support::win32::MappedView view_;
  std::span<const std::byte> bytes_;
};

// The platform's text for an error code, without its line break.
std::string errorText(DWORD error);

}  // namespace catalog

#endif

// A file mapped read-only into memory for as long as the object lives, so that the scan reads
// a module's headers and resources as data: only the pages it touches are read from disk.
#ifndef FILTERHOST_CATALOG_MAPPEDFILE_H
#define FILTERHOST_CATALOG_MAPPEDFILE_H

#include <windows.h>

#include <cstddef>
#include <span>
#include <string>

namespace catalog {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens and maps the file; false with the platform's error code when it cannot be read.
  // An empty file maps to no bytes and succeeds.
  bool open(const std::wstring& path, DWORD* error);
  std::span<const std::byte> bytes() const { return bytes_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const void* view_ = nullptr;
  std::span<const std::byte> bytes_;
};

// The platform's text for an error code, without its line break.
std::string errorText(DWORD error);

}  // namespace catalog

#endif

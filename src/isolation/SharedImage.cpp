// A pagefile-backed section mapped once in the library and once in the worker.
#include "isolation/SharedImage.h"

#include <cstring>

// Makes an unnamed section and maps it whole here; handleFor then duplicates its handle into
// another process, so create must succeed first.
bool SharedImage::create(size_t size) {
  // Widened so that the shift by 32 is defined in a 32-bit build too: 0x100000010 bytes go as 1
  // and 0x10.
  const unsigned long long bytes = size;
  section_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(bytes >> 32),
                                    static_cast<DWORD>(bytes), nullptr));
  if (!section_) return false;
  view_.reset(MapViewOfFile(section_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
  if (!view_) return false;
  size_ = size;
  return true;
}

unsigned long long SharedImage::handleFor(HANDLE process) const {
  HANDLE copy = nullptr;
  if (!section_ ||
      !DuplicateHandle(GetCurrentProcess(), section_.get(), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return 0;
  }
  // The number is valid only in process; closing it here could hit an unrelated handle.
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(copy));
}

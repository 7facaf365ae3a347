// A pagefile-backed section mapped once in the library and once in the worker.
#include "isolation/SharedImage.h"

#include <cstring>

SharedImage::~SharedImage() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (section_ != nullptr) CloseHandle(section_);
}

bool SharedImage::create(size_t size) {
  const unsigned long long bytes = size;
  section_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes), nullptr);
  if (section_ == nullptr) return false;
  view_ = static_cast<unsigned char*>(MapViewOfFile(section_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
  if (view_ == nullptr) return false;
  size_ = size;
  return true;
}

unsigned long long SharedImage::handleFor(HANDLE process) const {
  HANDLE copy = nullptr;
  if (section_ == nullptr ||
      !DuplicateHandle(GetCurrentProcess(), section_, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return 0;
  }
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(copy));
}

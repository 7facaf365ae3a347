// A path made absolute the platform's way (the current folder, the drive, "." and ".." applied),
// for the places that need a module's or a folder's one true name.
#ifndef FILTERHOST_SUPPORT_FULLPATH_H
#define FILTERHOST_SUPPORT_FULLPATH_H

#include <windows.h>

#include <string>

namespace support {

// The path as it was when the platform cannot make it absolute.
inline std::wstring fullPathOf(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return path;
  full.resize(written);
  return full;
}

}  // namespace support

#endif

// The cache file is small (a few hundred bytes a module), so it is read and written whole.
#include "catalog/CacheFile.h"

#include <windows.h>

#include "catalog/portable/PeImage.h"
#include "support/Win32Handles.h"

namespace catalog {
namespace {

// Larger than any honest cache of this format; a bigger file is not read at all.
constexpr LONGLONG largestCache = 256ll << 20;

}  // namespace

std::vector<CachedModule> readCacheFile(const std::wstring& path) {
  const support::win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > largestCache) return {};
  std::vector<std::byte> bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
    return {};
  return decodeCache(bytes, catalog::pe::machineAmd64).value_or(std::vector<CachedModule>{});
}

bool writeCacheFile(const std::wstring& path, const std::vector<CachedModule>& modules) {
  const std::vector<std::byte> bytes = encodeCache(modules, catalog::pe::machineAmd64);
  const std::wstring temporary = path + L".new" + std::to_wstring(GetCurrentProcessId());
  support::win32::FileHandle file(
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  const bool complete = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
  file.reset();  // closed before the rename, which an open file would block
  if (!complete || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace catalog

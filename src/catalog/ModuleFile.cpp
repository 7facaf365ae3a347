// Opening shares reading and deleting as the loader does, so that a scan never blocks an
// application that is replacing a plug-in, and a plug-in being written is reported, not read.
#include "catalog/ModuleFile.h"

#include "support/SystemMessage.h"
#include "support/WideText.h"

namespace catalog {
namespace {
// Files up to this size are read whole; plug-ins are far smaller as a rule.
constexpr uint64_t largestReadWhole = 16u << 20;
}  // namespace

bool ModuleFile::open(const std::wstring& path, uint64_t listedSize, DWORD* error) {
  file_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    *error = GetLastError();
    return false;
  }
  if (listedSize > largestReadWhole) return map(error);
  // One byte more than listed tells a file that grew since the listing; that one is mapped.
  const size_t wanted = static_cast<size_t>(listedSize) + 1;
  if (buffer_.size() < wanted) buffer_.resize(wanted);
  size_t got = 0;
  while (got < wanted) {
    DWORD read = 0;
    if (!ReadFile(file_.get(), buffer_.data() + got, static_cast<DWORD>(wanted - got), &read, nullptr)) {
      *error = GetLastError();
      return false;
    }
    if (read == 0) break;
    got += read;
  }
  if (got == wanted) return map(error);
  bytes_ = std::span<const std::byte>(buffer_.data(), got);
  return true;
}

bool ModuleFile::map(DWORD* error) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.get(), &size)) {
    *error = GetLastError();
    return false;
  }
  if (size.QuadPart == 0) return true;  // nothing to map; the reader refuses no bytes
  if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) {
    *error = ERROR_FILE_TOO_LARGE;
    return false;
  }
  mapping_.reset(CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping_) {
    *error = GetLastError();
    return false;
  }
  view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view_) {
    *error = GetLastError();
    return false;
  }
  bytes_ = std::span<const std::byte>(static_cast<const std::byte*>(view_.get()), static_cast<size_t>(size.QuadPart));
  return true;
}

std::string errorText(DWORD error) {
  // The system's text in UTF-8, like every text of the catalog.
  const std::string message = support::systemMessage(error);
  return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

}  // namespace catalog

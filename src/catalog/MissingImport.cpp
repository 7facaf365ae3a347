#include "catalog/MissingImport.h"

#include <windows.h>

#include <cctype>
#include <vector>

#include "catalog/ModuleFile.h"
#include "catalog/portable/PeImage.h"
#include "support/FullPath.h"
#include "support/portable/Utf8Text.h"
#include "support/WideText.h"

namespace catalog {
namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Beside the module first, as the host's load searches, then where the system's search looks.
// API-set names resolve without a file of their own and always count as found.
bool isFound(const std::string& name, const std::wstring& moduleFolder) {
  if (startsWithIgnoringCase(name, "api-ms-") || startsWithIgnoringCase(name, "ext-ms-")) return true;
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E) return true;  // no file name a loader would look for, and no text to show
  }
  const std::wstring wide = support::toWide(name);
  if (wide.empty() || wide.find_first_of(L"\\/:") != std::wstring::npos) return true;  // not a bare name: no judgement
  if (fileExists(moduleFolder + wide)) return true;
  wchar_t found[MAX_PATH];
  return SearchPathW(nullptr, wide.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
}

}  // namespace

std::string missingImportOf(const std::string& modulePath) {
  const std::wstring full = support::fullPathOf(support::toWide(modulePath));
  const size_t slash = full.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
  std::vector<std::byte> buffer;
  ModuleFile file(buffer);
  DWORD error = 0;
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  if (!GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &facts)) return {};
  const uint64_t size = uint64_t{facts.nFileSizeHigh} << 32 | facts.nFileSizeLow;
  if (!file.open(full, size, &error)) return {};
  const auto image = catalog::pe::Image::read(file.bytes(), nullptr);
  if (!image) return {};
  for (const std::string& name : image->importedModules()) {
    if (!isFound(name, folder)) return name;
  }
  return {};
}

std::string missingImportNote(const std::string& modulePath) {
  try {
    const std::string missing = missingImportOf(modulePath);
    return missing.empty() ? std::string() : ": " + missing + " is missing";
  } catch (...) {
    return {};
  }
}

}  // namespace catalog

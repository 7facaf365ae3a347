// The folder scan: lists "*.8bf" in one folder and reads each listed module's resources into
// the catalog. Only this file talks to the platform; the resource bytes go to the pure readers.
#include "catalog/ModuleScanner.h"

#include <optional>
#include <span>
#include <utility>

#include "catalog/Catalog.h"
#include "catalog/ModuleLoading.h"
#include "catalog/PimiParser.h"
#include "catalog/PiplParser.h"

namespace catalog {
namespace {

constexpr const char* propertyListType = "PiPL";
constexpr const char* legacyDescriptionType = "PiMI";
constexpr const char* legacyFilterMarkType = "_8BFM";
constexpr const char* legacyEntryPointStem = "ENTRYPOINT";

// Releases a module loaded for the scan on every way out.
class LoadedModule {
 public:
  explicit LoadedModule(HMODULE module) : module_(module) {}
  ~LoadedModule() {
    freePluginModule(module_);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Closes a folder listing on every way out.
class FolderListing {
 public:
  explicit FolderListing(HANDLE find) : find_(find) {}
  ~FolderListing() {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  HANDLE get() const { return find_; }

 private:
  HANDLE find_;
};

// A resource's bytes, its size as the platform gives it; valid while the module stays loaded.
std::optional<std::span<const std::byte>> resourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC resource = FindResourceA(module, name, type);
  if (resource == nullptr) return std::nullopt;
  const DWORD size = SizeofResource(module, resource);
  HGLOBAL loaded = LoadResource(module, resource);
  if (loaded == nullptr) return std::nullopt;
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return std::nullopt;
  return std::span<const std::byte>(static_cast<const std::byte*>(bytes), size);
}

bool exports(HMODULE module, const std::string& functionName) {
  return GetProcAddress(module, functionName.c_str()) != nullptr;
}

// Called by the enumeration for each property list. Nothing may be thrown through the
// platform's frames, so an error is kept and the enumeration stopped; the scan rethrows it.
BOOL CALLBACK onPropertyList(HMODULE, LPCSTR type, LPSTR name, LONG_PTR context) noexcept {
  auto* scanner = reinterpret_cast<ModuleScanner*>(context);
  try {
    scanner->readPropertyList(type, name);
    return TRUE;
  } catch (...) {
    scanner->pendingError = std::current_exception();
    return FALSE;
  }
}

}  // namespace

void scanFolder(const char* folder) {
  if (folder == nullptr) return;
  // One backslash always, also after a folder text that ends in one.
  const std::string prefix = std::string(folder) + '\\';
  const std::string pattern = prefix + "*.8bf";
  WIN32_FIND_DATAA found;
  FolderListing listing(FindFirstFileA(pattern.c_str(), &found));
  if (listing.get() == INVALID_HANDLE_VALUE) return;
  ModuleScanner scanner;
  // Every result is tried: a sub-folder or a file that is no module yields nothing.
  do {
    scanner.readModule(prefix + found.cFileName);
  } while (FindNextFileA(listing.get(), &found));
}

void ModuleScanner::readModule(const std::string& fullPath) {
  modulePath = fullPath;
  LoadedModule loaded(loadPluginModule(fullPath.c_str()));
  if (loaded.get() == nullptr) return;
  module = loaded.get();
  // The legacy resources count only when no property list of the module produced an entry.
  if (!readPropertyLists()) readLegacyResources();
  module = nullptr;
}

bool ModuleScanner::readPropertyLists() {
  const int before = count();
  pendingError = nullptr;
  EnumResourceNamesA(module, propertyListType, onPropertyList, reinterpret_cast<LONG_PTR>(this));
  if (pendingError) std::rethrow_exception(std::exchange(pendingError, nullptr));
  return count() != before;
}

void ModuleScanner::readPropertyList(LPCSTR type, LPCSTR name) {
  const auto bytes = resourceBytes(module, name, type);
  if (!bytes) return;
  auto info = pipl::parsePropertyList(*bytes);
  if (!info || !exports(module, info->entryPoint)) return;
  CatalogEntry entry;
  entry.name = std::move(info->name);
  entry.modulePath = modulePath;
  entry.entryPoint = std::move(info->entryPoint);
  entry.category = std::move(info->category);
  append(std::move(entry));
}

void ModuleScanner::readLegacyResources() {
  // Filters are looked up by the decimal texts "1", "2", ...: a text name, never a number.
  for (unsigned long long number = 1;; ++number) {
    const std::string resourceName = std::to_string(number);
    const auto bytes = resourceBytes(module, resourceName.c_str(), legacyDescriptionType);
    if (!bytes) return;  // the first missing (or unreachable) description ends the walk
    if (FindResourceA(module, resourceName.c_str(), legacyFilterMarkType) == nullptr) continue;
    auto name = pimi::parseLegacyName(*bytes);
    if (!name) continue;
    const std::string entryPoint = legacyEntryPointStem + resourceName;
    if (!exports(module, entryPoint)) continue;
    CatalogEntry entry;
    entry.name = std::move(*name);
    entry.modulePath = modulePath;
    entry.entryPoint = entryPoint;
    append(std::move(entry));
  }
}

}  // namespace catalog

// The working object of one folder scan: lists the "*.8bf" files of a folder (and, when asked,
// of its sub-folders), reads each file as data into catalog entries or a refusal, and keeps the
// catalog cache. No plug-in is loaded and none of its code runs.
#ifndef FILTERHOST_CATALOG_MODULESCANNER_H
#define FILTERHOST_CATALOG_MODULESCANNER_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/Catalog.h"
#include "catalog/portable/CatalogCache.h"

namespace catalog {

class ModuleScanner {
 public:
  ModuleScanner(Catalog& into, const ScanOptions& options);

  // Scans one folder: prefix is the folder text with its backslash, as module paths begin;
  // widePrefix the same for the platform; fullPrefix its absolute form, for cache keys.
  void scanFolder(const std::string& prefix, const std::wstring& widePrefix, const std::wstring& fullPrefix, int depth);
  // Writes the cache when what the scan found differs from what it read.
  void finish(const std::wstring& fullPrefix);

 private:
  struct FileFacts {
    uint64_t size = 0;
    uint64_t modified = 0;
  };
  void readModule(const std::string& modulePath, const std::wstring& widePath, const std::wstring& fullPath,
                  FileFacts facts);
  void publish(const std::string& modulePath, const ModuleReport& report, int addressBits);

  Catalog& into_;
  ScanOptions options_;
  std::vector<CachedModule> cachedBefore_;
  std::unordered_map<std::string, size_t> cachedIndex_;  // full path -> position in cachedBefore_
  std::vector<CachedModule> seen_;
  std::vector<std::byte> buffer_;  // the bytes of the file being read, reused from file to file
};

}  // namespace catalog

#endif

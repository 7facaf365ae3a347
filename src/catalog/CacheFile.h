// Reading and replacing the catalog cache file that the application names.
#ifndef FILTERHOST_CATALOG_CACHEFILE_H
#define FILTERHOST_CATALOG_CACHEFILE_H

#include <string>
#include <vector>

#include "catalog/portable/CatalogCache.h"

namespace catalog {

// The cache's modules; none when the file is missing, unreadable or damaged in any way.
std::vector<CachedModule> readCacheFile(const std::wstring& path);
// Replaces the file as a whole (a new file renamed over it), so that a reader never sees half a
// cache; a failure leaves the old file, which the next scan checks as strictly as ever.
bool writeCacheFile(const std::wstring& path, const std::vector<CachedModule>& modules);

}  // namespace catalog

#endif

// The catalog cache's bytes: what a scan found in each module file, keyed by the file's full
// path, size and modification time, so that a later scan of unchanged files opens none of them.
// Decoding is strict: any flaw refuses the whole cache, which is then only rebuilt, never trusted.
#ifndef FILTERHOST_CATALOG_CATALOGCACHE_H
#define FILTERHOST_CATALOG_CATALOGCACHE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/portable/ModuleReader.h"

namespace catalog {

struct CachedModule {
  std::string path;          // full path of the module file
  uint64_t size = 0;         // bytes
  uint64_t modified = 0;     // last write time, in the platform's 100-ns ticks
  uint8_t addressBits = 64;  // 32: the report is a 32-bit module's, listed for the 32-bit worker
  ModuleReport report;
  bool operator==(const CachedModule&) const = default;
};

// The machine field ties a cache to the host that wrote it (a 32-bit host reads other entries).
std::vector<std::byte> encodeCache(const std::vector<CachedModule>& modules, uint16_t machine);
// Nothing when the bytes are not a whole, undamaged cache of this format for that machine.
std::optional<std::vector<CachedModule>> decodeCache(std::span<const std::byte> bytes, uint16_t machine);

}  // namespace catalog

#endif

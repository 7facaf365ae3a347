// Fuzz entry for the catalog cache: any bytes as a whole cache file. A cache that is accepted
// must be exactly what encoding its contents writes, so that nothing in it goes unchecked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "catalog/portable/CatalogCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  const auto modules = catalog::decodeCache(bytes, 0x8664);
  if (!modules) return 0;
  const std::vector<std::byte> again = catalog::encodeCache(*modules, 0x8664);
  if (again.size() != size || (size != 0 && std::memcmp(again.data(), data, size) != 0)) std::abort();
  return 0;
}

// Fuzz entry for the module reader: any bytes as a whole module file, read for a 64-bit and a
// 32-bit host. Besides staying inside the bytes, a report either lists filters, each with an
// entry point, or gives a reason, never both.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "catalog/portable/ModuleReader.h"
#include "catalog/portable/PeExports.h"
#include "catalog/portable/PeImage.h"
#include "catalog/portable/PeResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  for (catalog::pe::Machine host : {catalog::pe::Machine::x64, catalog::pe::Machine::x86}) {
    const catalog::ModuleReport report = catalog::readModuleFile(bytes, host);
    if (report.filters.empty() == report.refusal.empty()) std::abort();
    for (const catalog::FoundFilter& filter : report.filters) {
      if (filter.entryPoint.empty()) std::abort();
    }
  }
  // Lookups the scan does not make: by ordinal-looking and empty names, and every type listing.
  if (const auto image = catalog::pe::Image::read(bytes, nullptr)) {
    catalog::pe::findExport(*image, "");
    catalog::pe::findExport(*image, "#1");
    const catalog::pe::ResourceTree tree(*image);
    for (const char* type : {"PIPL", "PIMI", "_8BFM"}) tree.ofType(catalog::pe::ResourceId::named(type));
    tree.find(catalog::pe::ResourceId::numbered(16), catalog::pe::ResourceId::numbered(1));
  }
  return 0;
}

// Looks a function up by name in a module file's export table, as the loader would, following
// forwarders that lead back into the same module; from the file's bytes alone.
#ifndef FILTERHOST_CATALOG_PEEXPORTS_H
#define FILTERHOST_CATALOG_PEEXPORTS_H

#include <string>
#include <string_view>

#include "catalog/portable/PeImage.h"

namespace catalog::pe {

enum class ExportStatus {
  exported,     // the name leads to code in the module
  forwarded,    // the name leads to a function of another module, which only the loader can find
  missing,      // no such name, or its slot is empty
  forwardLoop,  // forwarders within the module that never reach code
  damaged,      // the export table, or a part of it that the lookup needs, lies outside the file
};

struct ExportLookup {
  ExportStatus status = ExportStatus::missing;
  std::string forwardTarget;  // "module.function" or "module.#ordinal" for `forwarded`
};

// At most this many forwarders are followed within one module before the lookup gives up.
inline constexpr int longestForwardChain = 16;

ExportLookup findExport(const Image& image, std::string_view name);

}  // namespace catalog::pe

#endif

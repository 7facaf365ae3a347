// What one plug-in module file offers, read from its bytes alone: the filters its property lists
// (or, failing those, its legacy resources) describe and whose entry points it exports, or why
// it offers none. No module is loaded and none of its code runs.
#ifndef FILTERHOST_CATALOG_MODULEREADER_H
#define FILTERHOST_CATALOG_MODULEREADER_H

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "catalog/PeImage.h"

namespace catalog {

struct FoundFilter {
  std::string name;
  std::string entryPoint;
  std::string category;
  bool operator==(const FoundFilter&) const = default;
};

struct ModuleReport {
  std::vector<FoundFilter> filters;  // in the order the catalog lists them
  std::string refusal;               // why the file offers no filter; empty when it offers some
  bool operator==(const ModuleReport&) const = default;
};

// Reads a module file for a host of the given processor. A module built for another processor
// is refused with "32-bit", "64-bit" or the machine code; for a 32-bit host the entry points are
// the property lists' 'wx86' names.
ModuleReport readModuleFile(std::span<const std::byte> file, pe::Machine host);

}  // namespace catalog

#endif

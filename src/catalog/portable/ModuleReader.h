// What one plug-in module file offers, read from its bytes alone: the filters its property lists
// (or, failing those, its legacy resources) describe and whose entry points it exports, or why
// it offers none. No module is loaded and none of its code runs.
#ifndef FILTERHOST_CATALOG_MODULEREADER_H
#define FILTERHOST_CATALOG_MODULEREADER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalog/portable/PeImage.h"
#include "run/portable/ImageLayout.h"

namespace catalog {

struct FoundFilter {
  std::string name;  // name and category: bytes as the resource holds them
  std::string entryPoint;
  std::string category;
  // The language of the resource the texts come from, which says their code page (see
  // PluginText.h). Not part of what a filter is: equality leaves it out.
  uint16_t language = 0;
  // The image modes it declares (bit m for imageMode m); 8-bit RGB when it declares none.
  uint32_t modes = run::pixels::classicModes;
  // What 'fici' says of each filter case (run::pixels::ModeSupport).
  uint8_t straightCases = run::pixels::defaultStraightCases;
  uint8_t refusedCases = 0;
  uint8_t noCopyCases = 0;
  bool operator==(const FoundFilter& other) const {
    return name == other.name && entryPoint == other.entryPoint && category == other.category && modes == other.modes &&
           straightCases == other.straightCases && refusedCases == other.refusedCases &&
           noCopyCases == other.noCopyCases;
  }
};

struct ModuleReport {
  std::vector<FoundFilter> filters;  // in the order the catalog lists them
  std::string refusal;               // why the file offers no filter; empty when it offers some
  bool managed = false;              // the module has a .NET runtime header: it always runs in a worker
  bool operator==(const ModuleReport&) const = default;
};

// Reads a module file for a host of the given processor. A module built for another processor
// is refused with "32-bit", "64-bit" or the machine code; for a 32-bit host the entry points are
// the property lists' 'wx86' names.
ModuleReport readModuleFile(std::span<const std::byte> file, catalog::pe::Machine host);

// The refusal of a 32-bit module read for a 64-bit host.
inline constexpr const char* thirtyTwoBitRefusal = "32-bit";

}  // namespace catalog

#endif

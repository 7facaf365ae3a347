// Reads one plug-in property list ("PiPL" resource) from its bytes alone, so that the walk can
// be tested natively under the sanitizers; finding and loading resources stays on the Windows side.
#ifndef FILTERHOST_CATALOG_PIPLPARSER_H
#define FILTERHOST_CATALOG_PIPLPARSER_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace pipl {

// What an accepted property list says about its filter.
struct PropertyListInfo {
  std::string name;        // the last 'name' property, possibly empty
  std::string entryPoint;  // '8664' text, else 'wx86' text, else "ENTRYPOINT"; never empty
  std::string category;    // the last 'catg' property, empty when absent
};

// The entry-point name of a list that names none.
inline constexpr const char* defaultEntryPoint = "ENTRYPOINT";

// Walks the list in bytes (the whole resource, its size as the platform reports it). Gives the
// list's filter, or nothing when the list is refused: not a filter this host takes (list version,
// 'kind', 'vers', 'host') or malformed, that is, any read it needs would pass the end of the bytes.
// Whether the entry point is exported is the caller's test.
std::optional<PropertyListInfo> parsePropertyList(std::span<const std::byte> bytes);

}  // namespace pipl

#endif

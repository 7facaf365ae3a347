// Reads one plug-in property list ("PiPL" resource) from its bytes alone, so that the walk can
// be tested natively under the sanitizers; finding and loading resources stays on the Windows side.
#ifndef FILTERHOST_CATALOG_PIPLPARSER_H
#define FILTERHOST_CATALOG_PIPLPARSER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace catalog::pipl {

// What an accepted property list says about its filter.
struct PropertyListInfo {
  std::string name;           // the last 'name' property, possibly empty
  std::string entryPoint;     // '8664' text, else 'wx86' text, else "ENTRYPOINT"; never empty
  std::string category;       // the last 'catg' property, empty when absent
  std::string entryPointX86;  // what a 32-bit host calls: 'wx86' text, else "ENTRYPOINT"
  // The image modes of the 'mode' property, bit m for imageMode m (0..17); nothing when the
  // list has none (or a malformed one).
  std::optional<uint32_t> modes;
  // From 'fici', bit c - 1 for filter case c (1..7), each case read from its own entry: the
  // cases given straight data in and out (both handlings 1), the cases that cannot be filtered
  // (input handling 0), and those whose first flag byte has bit 0 set, "don't copy source to
  // destination". A case without a whole entry, and every case without the property, keeps the
  // defaults of run::pixels::ModeSupport.
  uint8_t straightCases = 0x67;
  uint8_t refusedCases = 0;
  uint8_t noCopyCases = 0;
  // Whether a layer's transparency is edited as straight data (case 4).
  bool filtersTransparency() const { return (straightCases & 0x08) != 0; }
};

// A list's filter, or the rule that refused the list (a short text for people: "kind 'abcd'
// is not a filter", "property 3 runs past the end of the list").
struct PropertyListResult {
  std::optional<PropertyListInfo> info;
  std::string refusal;  // empty when info is set
};

// The entry-point name of a list that names none.
inline constexpr const char* defaultEntryPoint = "ENTRYPOINT";

// Walks the list in bytes (the whole resource, its size as the platform reports it). Gives the
// list's filter, or nothing when the list is refused: not a filter this host takes (list version,
// 'kind', 'vers', 'host') or malformed, that is, any read it needs would pass the end of the bytes.
// Whether the entry point is exported is the caller's test.
PropertyListResult readPropertyList(std::span<const std::byte> bytes);
// The same walk, for callers that need no reason.
std::optional<PropertyListInfo> parsePropertyList(std::span<const std::byte> bytes);

}  // namespace catalog::pipl

#endif

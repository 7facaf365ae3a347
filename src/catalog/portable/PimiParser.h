// Reads the filter name of one legacy "PiMI" resource from its bytes alone; the numbered
// lookup of the resources and their companions stays on the Windows side.
#ifndef FILTERHOST_CATALOG_PIMIPARSER_H
#define FILTERHOST_CATALOG_PIMIPARSER_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace catalog::pimi {

// The longest name the enumeration's 256-byte buffers take with their zero byte.
inline constexpr size_t longestName = 255;

// The name of a legacy filter description: the zero-terminated text at offset 2, provided the
// four bytes after the 11 that follow it are four spaces. Nothing when the text has no zero byte
// within the resource, when the resource ends before those four bytes, or when they differ.
// A longer name is cut to longestName characters; the code is still found after the whole name.
std::optional<std::string> parseLegacyName(std::span<const std::byte> bytes);

}  // namespace catalog::pimi

#endif

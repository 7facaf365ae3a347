// The export directory: a table of function addresses indexed by ordinal minus the base, and a
// table of names with a parallel table of indexes into it. An address inside the directory's
// own range is a forwarder text, "module.function" or "module.#ordinal".
#include "catalog/portable/PeExports.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "support/portable/ByteReader.h"

namespace catalog::pe {
namespace {

constexpr uint32_t directorySize = 40;
constexpr size_t longestExportName = 4096;

struct ExportDirectory {
  uint32_t nameRva, base, functionCount, nameCount, functionsRva, namesRva, ordinalsRva;
};

std::optional<ExportDirectory> readDirectory(const Image& image) {
  const DataDirectory where = image.exportDirectory();
  const auto bytes = image.bytesAt(where.rva, directorySize);
  if (!bytes) return std::nullopt;
  support::ByteReader reader(*bytes);
  reader.seek(0x0C);
  ExportDirectory d;
  d.nameRva = *reader.readUint32();
  d.base = *reader.readUint32();
  d.functionCount = *reader.readUint32();
  d.nameCount = *reader.readUint32();
  d.functionsRva = *reader.readUint32();
  d.namesRva = *reader.readUint32();
  d.ordinalsRva = *reader.readUint32();
  return d;
}

// Entry i of a table of 2- or 4-byte numbers at rva; nothing when it lies outside the file.
std::optional<uint32_t> tableEntry(const Image& image, uint32_t rva, uint32_t index, uint32_t width) {
  if (index > (0xFFFFFFFFu - rva) / width) return std::nullopt;
  const auto bytes = image.bytesAt(rva + index * width, width);
  if (!bytes) return std::nullopt;
  support::ByteReader reader(*bytes);
  return width == 2 ? std::optional<uint32_t>(*reader.readUint16()) : reader.readUint32();
}

bool sameModuleName(std::string_view a, std::string_view b) {
  // Module names compare without case and without a ".dll" the forwarder leaves out.
  auto stem = [](std::string_view s) {
    const size_t dot = s.rfind('.');
    return dot == std::string_view::npos ? s : s.substr(0, dot);
  };
  a = stem(a);
  b = stem(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// What a lookup step found: the index into the function table, or a final status.
struct Step {
  std::optional<uint32_t> functionIndex;
  ExportStatus status = ExportStatus::missing;
};

Step indexOfName(const Image& image, const ExportDirectory& d, std::string_view name) {
  // A plain walk rather than the loader's binary search: a table out of order still answers.
  for (uint32_t i = 0; i < d.nameCount; ++i) {
    const auto nameRva = tableEntry(image, d.namesRva, i, 4);
    if (!nameRva) return {std::nullopt, ExportStatus::damaged};
    const auto text = image.textAt(*nameRva, longestExportName);
    if (!text) return {std::nullopt, ExportStatus::damaged};
    if (*text != name) continue;
    const auto index = tableEntry(image, d.ordinalsRva, i, 2);
    if (!index) return {std::nullopt, ExportStatus::damaged};
    return {*index, ExportStatus::exported};
  }
  return {std::nullopt, ExportStatus::missing};
}

}  // namespace

ExportLookup findExport(const Image& image, std::string_view name) {
  const DataDirectory where = image.exportDirectory();
  if (!where.present()) return {ExportStatus::missing, {}};
  const auto directory = readDirectory(image);
  if (!directory) return {ExportStatus::damaged, {}};
  const ExportDirectory& d = *directory;
  const std::string ownName(image.textAt(d.nameRva, longestExportName).value_or(""));

  std::string wanted(name);
  std::optional<uint32_t> wantedOrdinal;
  for (int hop = 0; hop <= longestForwardChain; ++hop) {
    Step step;
    if (wantedOrdinal) {
      step.functionIndex = *wantedOrdinal >= d.base ? std::optional<uint32_t>(*wantedOrdinal - d.base) : std::nullopt;
    } else {
      step = indexOfName(image, d, wanted);
      if (!step.functionIndex) return {step.status, {}};
    }
    if (!step.functionIndex || *step.functionIndex >= d.functionCount) return {ExportStatus::missing, {}};
    const auto address = tableEntry(image, d.functionsRva, *step.functionIndex, 4);
    if (!address) return {ExportStatus::damaged, {}};
    if (*address == 0) return {ExportStatus::missing, {}};
    const bool insideDirectory = *address >= where.rva && *address - where.rva < where.size;
    if (!insideDirectory) return {ExportStatus::exported, {}};

    const auto forward = image.textAt(*address, longestExportName);
    if (!forward) return {ExportStatus::damaged, {}};
    const size_t dot = forward->rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == forward->size()) return {ExportStatus::damaged, {}};
    const std::string_view module = forward->substr(0, dot);
    const std::string_view function = forward->substr(dot + 1);
    if (ownName.empty() || !sameModuleName(module, ownName)) return {ExportStatus::forwarded, std::string(*forward)};
    // Back into this module: by ordinal ("#12") or by name.
    if (function[0] == '#') {
      uint32_t ordinal = 0;
      for (char c : function.substr(1)) {
        if (c < '0' || c > '9' || ordinal > 0xFFFF) return {ExportStatus::damaged, {}};
        ordinal = ordinal * 10 + static_cast<uint32_t>(c - '0');
      }
      if (function.size() == 1) return {ExportStatus::damaged, {}};
      wantedOrdinal = ordinal;
    } else {
      wantedOrdinal.reset();
      wanted.assign(function);
    }
  }
  return {ExportStatus::forwardLoop, {}};
}

}  // namespace catalog::pe

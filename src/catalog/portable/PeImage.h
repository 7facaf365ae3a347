// Reads the headers and the section table of a Windows module file (PE32 or PE32+) from its
// bytes alone, so that a scan can look at a plug-in without loading it or running its code.
#ifndef FILTERHOST_CATALOG_PEIMAGE_H
#define FILTERHOST_CATALOG_PEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace catalog::pe {

// The processors this host family has builds for; every other machine code is `other`.
enum class Machine { x86, x64, other };

constexpr uint16_t machineI386 = 0x014C;
constexpr uint16_t machineAmd64 = 0x8664;

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
  bool present() const { return rva != 0 && size != 0; }
};

// One section: where its bytes lie in memory once loaded and where they lie in the file.
struct Section {
  uint32_t virtualAddress = 0;
  uint32_t fileExtent = 0;  // bytes of the section that the file backs (the rest is zeros)
  uint32_t rawOffset = 0;
};

class Image {
 public:
  // Reads the headers; nothing, with the reason in *why, when the bytes are not a module file:
  // no MZ header, no PE signature, headers or section table cut short, an optional header of
  // neither format, or a section whose file data lies past the end.
  static std::optional<Image> read(std::span<const std::byte> file, std::string* why);

  Machine machine() const;
  uint16_t machineCode() const { return machineCode_; }
  bool is64Bit() const { return is64Bit_; }
  DataDirectory exportDirectory() const { return exports_; }
  DataDirectory resourceDirectory() const { return resources_; }
  DataDirectory importDirectory() const { return imports_; }
  // The runtime header of a module with managed (.NET) code; loading such a module starts the
  // runtime in the loading process.
  DataDirectory clrDirectory() const { return clr_; }
  // The names of the DLLs the module imports, in the import table's order, as far as the table
  // can be read; at most maxImports.
  std::vector<std::string> importedModules() const;
  static constexpr size_t maxImports = 256;

  // The size bytes at rva as the file holds them; nothing when any of them lies outside the
  // file data of the headers or of one section.
  std::optional<std::span<const std::byte>> bytesAt(uint32_t rva, uint32_t size) const;
  // Every byte from rva to the end of the file data that holds it (the headers or one section).
  std::span<const std::byte> bytesFrom(uint32_t rva) const;
  // The zero-terminated text at rva, without its zero byte; nothing when no zero byte ends it
  // within maxLength characters and the file data that holds it.
  std::optional<std::string_view> textAt(uint32_t rva, size_t maxLength) const;

 private:
  std::span<const std::byte> file_;
  std::vector<Section> sections_;
  uint32_t headerExtent_ = 0;
  uint16_t machineCode_ = 0;
  bool is64Bit_ = false;
  DataDirectory exports_;
  DataDirectory resources_;
  DataDirectory imports_;
  DataDirectory clr_;
};

}  // namespace catalog::pe

#endif

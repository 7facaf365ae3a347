// The headers of a module file: the MZ stub's pointer to the PE signature, the file header, the
// optional header (two layouts, 32- and 64-bit) with its data directories, then the section
// table. Offsets are those of the published format; every read goes through the bounded reader.
#include "catalog/portable/PeImage.h"

#include <cstring>

#include "support/portable/ByteReader.h"

namespace catalog::pe {
namespace {

constexpr uint16_t dosMagic = 0x5A4D;         // "MZ"
constexpr uint32_t peSignature = 0x00004550;  // "PE\0\0"
constexpr size_t dosPeOffsetField = 0x3C;     // e_lfanew
constexpr size_t fileHeaderSize = 20;
constexpr uint16_t optionalMagic32 = 0x010B;
constexpr uint16_t optionalMagic64 = 0x020B;
constexpr size_t sizeOfHeadersField = 0x3C;  // in both optional header layouts
constexpr size_t directoryCountField32 = 0x5C;
constexpr size_t directoryCountField64 = 0x6C;
constexpr uint32_t exportDirectoryIndex = 0;
constexpr uint32_t importDirectoryIndex = 1;
constexpr uint32_t resourceDirectoryIndex = 2;
constexpr uint32_t clrDirectoryIndex = 14;
constexpr uint32_t importDescriptorSize = 20;
constexpr size_t sectionHeaderSize = 40;
// The platform's loader takes no more; a larger count is a damaged header, not a module.
constexpr uint16_t mostSections = 96;

std::optional<Image> refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

std::optional<Image> Image::read(std::span<const std::byte> file, std::string* why) {
  support::ByteReader reader(file);
  const auto mz = reader.readUint16();
  if (!mz || *mz != dosMagic) return refuse(why, "no MZ header");
  if (!reader.seek(dosPeOffsetField)) return refuse(why, "MZ header cut short");
  const auto peOffset = reader.readUint32();
  if (!peOffset || !reader.seek(*peOffset)) return refuse(why, "no PE header");
  const auto signature = reader.readUint32();
  if (!signature || *signature != peSignature) return refuse(why, "no PE signature");

  // File header.
  const size_t fileHeaderAt = reader.position();
  const auto machine = reader.readUint16();
  const auto sectionCount = reader.readUint16();
  if (!machine || !sectionCount || !reader.skip(12)) return refuse(why, "file header cut short");
  const auto optionalSize = reader.readUint16();
  if (!optionalSize || !reader.skip(2)) return refuse(why, "file header cut short");
  if (*sectionCount > mostSections) return refuse(why, "too many sections");

  // Optional header, read within the size the file header gives it.
  const size_t optionalAt = fileHeaderAt + fileHeaderSize;
  const auto optionalBytes = reader.readBytes(*optionalSize);
  if (!optionalBytes) return refuse(why, "optional header cut short");
  support::ByteReader optional(*optionalBytes);
  const auto magic = optional.readUint16();
  if (!magic || (*magic != optionalMagic32 && *magic != optionalMagic64))
    return refuse(why, "optional header of an unknown format");
  Image image;
  image.file_ = file;
  image.machineCode_ = *machine;
  image.is64Bit_ = *magic == optionalMagic64;
  if (!optional.seek(sizeOfHeadersField)) return refuse(why, "optional header cut short");
  const auto sizeOfHeaders = optional.readUint32();
  const size_t countField = image.is64Bit_ ? directoryCountField64 : directoryCountField32;
  if (!sizeOfHeaders || !optional.seek(countField)) return refuse(why, "optional header cut short");
  const auto directoryCount = optional.readUint32();
  if (!directoryCount) return refuse(why, "optional header cut short");
  // A directory beyond the announced count, or beyond the header's bytes, is absent.
  for (uint32_t index = 0; index < *directoryCount && index <= clrDirectoryIndex; ++index) {
    const auto rva = optional.readUint32();
    const auto size = optional.readUint32();
    if (!rva || !size) break;
    if (index == exportDirectoryIndex) image.exports_ = {*rva, *size};
    if (index == importDirectoryIndex) image.imports_ = {*rva, *size};
    if (index == resourceDirectoryIndex) image.resources_ = {*rva, *size};
    if (index == clrDirectoryIndex) image.clr_ = {*rva, *size};
  }
  const uint32_t fileSize32 = file.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(file.size());
  image.headerExtent_ = smaller(*sizeOfHeaders, fileSize32);

  // Section table, right after the optional header.
  support::ByteReader table(file);
  if (!table.seek(optionalAt + *optionalSize)) return refuse(why, "section table cut short");
  for (uint16_t index = 0; index < *sectionCount; ++index) {
    const auto header = table.readBytes(sectionHeaderSize);
    if (!header) return refuse(why, "section table cut short");
    support::ByteReader fields(*header);
    fields.seek(8);  // the name
    const uint32_t virtualSize = *fields.readUint32();
    const uint32_t virtualAddress = *fields.readUint32();
    const uint32_t rawSize = *fields.readUint32();
    const uint32_t rawOffset = *fields.readUint32();
    // The loader refuses a module whose section data the file does not hold; so does the scan.
    if (rawSize != 0 && (rawOffset > file.size() || rawSize > file.size() - rawOffset))
      return refuse(why, "a section's data lies past the end of the file");
    Section section;
    section.virtualAddress = virtualAddress;
    // Bytes past the virtual size are not mapped; a zero virtual size means the raw size.
    section.fileExtent = virtualSize != 0 ? smaller(rawSize, virtualSize) : rawSize;
    section.rawOffset = rawOffset;
    image.sections_.push_back(section);
  }
  return image;
}

Machine Image::machine() const {
  if (machineCode_ == machineI386 && !is64Bit_) return Machine::x86;
  if (machineCode_ == machineAmd64 && is64Bit_) return Machine::x64;
  return Machine::other;
}

std::span<const std::byte> Image::bytesFrom(uint32_t rva) const {
  for (const Section& section : sections_) {
    if (rva >= section.virtualAddress && rva - section.virtualAddress < section.fileExtent) {
      const uint32_t into = rva - section.virtualAddress;
      return file_.subspan(section.rawOffset + size_t{into}, section.fileExtent - into);
    }
  }
  // The headers are mapped at their own offsets.
  if (rva < headerExtent_) return file_.subspan(rva, headerExtent_ - rva);
  return {};
}

std::optional<std::span<const std::byte>> Image::bytesAt(uint32_t rva, uint32_t size) const {
  const std::span<const std::byte> from = bytesFrom(rva);
  if (size > from.size()) return std::nullopt;
  return from.first(size);
}

std::optional<std::string_view> Image::textAt(uint32_t rva, size_t maxLength) const {
  const std::span<const std::byte> from = bytesFrom(rva);
  if (from.empty()) return std::nullopt;
  const size_t searched = from.size() < maxLength + 1 ? from.size() : maxLength + 1;
  const void* zero = std::memchr(from.data(), 0, searched);
  if (zero == nullptr) return std::nullopt;
  const size_t length = static_cast<size_t>(static_cast<const std::byte*>(zero) - from.data());
  return std::string_view(reinterpret_cast<const char*>(from.data()), length);
}

std::vector<std::string> Image::importedModules() const {
  std::vector<std::string> names;
  if (!imports_.present()) return names;
  // Descriptors follow each other up to one of all zeros; one that cannot be read ends the list.
  for (uint32_t at = imports_.rva; names.size() < maxImports; at += importDescriptorSize) {
    if (at > 0xFFFFFFFFu - importDescriptorSize) break;
    const auto descriptor = bytesAt(at, importDescriptorSize);
    if (!descriptor) break;
    support::ByteReader fields(*descriptor);
    fields.seek(12);
    const uint32_t nameRva = *fields.readUint32();
    if (nameRva == 0) break;
    const auto name = textAt(nameRva, 260);
    if (!name) break;
    names.emplace_back(*name);
  }
  return names;
}

}  // namespace catalog::pe

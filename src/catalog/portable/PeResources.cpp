// The resource tree: three levels of directories (type, name, language), each a 16-byte header
// with the counts of text-named and numbered entries, then 8-byte entries; a set high bit marks
// a text id (an offset to a counted UTF-16 string) or a subdirectory. Offsets count from the
// tree's start; a leaf's data entry holds the bytes' address and size.
#include "catalog/portable/PeResources.h"

#include "support/portable/ByteReader.h"

namespace catalog::pe {
namespace {

constexpr uint32_t highBit = 0x80000000u;
constexpr size_t directoryHeaderSize = 16;
constexpr size_t entrySize = 8;
constexpr size_t dataEntrySize = 16;
constexpr uint16_t languageNeutral = 0x0000;
constexpr uint16_t languageUsEnglish = 0x0409;

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool sameId(const ResourceId& a, const ResourceId& b) {
  if (a.number || b.number) return a.number == b.number;
  if (a.text.size() != b.text.size()) return false;
  for (size_t i = 0; i < a.text.size(); ++i) {
    if (upper(a.text[i]) != upper(b.text[i])) return false;
  }
  return true;
}

}  // namespace

ResourceId ResourceId::numbered(uint16_t value) { return ResourceId{value, {}}; }

ResourceId ResourceId::named(std::string_view ascii) {
  ResourceId id;
  for (char c : ascii) id.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return id;
}

std::string ResourceId::display() const {
  if (number) return std::to_string(*number);
  std::string out = "\"";
  for (char16_t c : text) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return out + "\"";
}

ResourceTree::ResourceTree(const Image& image) : image_(image) {
  const DataDirectory where = image.resourceDirectory();
  if (!where.present()) return;
  // The tree may run past the size the directory announces; the section bounds it.
  tree_ = image.bytesFrom(where.rva);
}

std::vector<ResourceTree::Entry> ResourceTree::entriesAt(uint32_t directoryOffset) const {
  std::vector<Entry> entries;
  support::ByteReader reader(tree_);
  // The two counts are the header's last four bytes.
  if (!reader.seek(directoryOffset) || !reader.skip(directoryHeaderSize - 4)) return entries;
  const auto named = reader.readUint16();
  const auto numbered = reader.readUint16();
  if (!named || !numbered) return entries;
  const size_t count = size_t{*named} + *numbered;
  if (count > reader.remaining() / entrySize) return entries;  // a damaged directory lists nothing
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t idField = *reader.readUint32();
    const uint32_t targetField = *reader.readUint32();
    Entry entry;
    entry.isDirectory = (targetField & highBit) != 0;
    entry.target = targetField & ~highBit;
    if (idField & highBit) {
      support::ByteReader text(tree_);
      const auto length = text.seek(idField & ~highBit) ? text.readUint16() : std::nullopt;
      const auto chars = length ? text.readBytes(size_t{*length} * 2) : std::nullopt;
      if (!chars) continue;  // a name outside the tree: that entry cannot be looked up
      for (size_t c = 0; c < *length; ++c) {
        entry.id.text.push_back(static_cast<char16_t>(std::to_integer<uint16_t>((*chars)[2 * c]) |
                                                      std::to_integer<uint16_t>((*chars)[2 * c + 1]) << 8));
      }
    } else {
      entry.id.number = static_cast<uint16_t>(idField);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<uint32_t> ResourceTree::subdirectory(uint32_t directoryOffset, const ResourceId& id) const {
  for (const Entry& entry : entriesAt(directoryOffset)) {
    if (entry.isDirectory && sameId(entry.id, id)) return entry.target;
  }
  return std::nullopt;
}

Resource ResourceTree::resourceIn(const Entry& nameEntry) const {
  Resource resource{nameEntry.id, std::nullopt};
  const std::vector<Entry> languages = entriesAt(nameEntry.target);
  const Entry* chosen = nullptr;
  for (uint16_t wanted : {languageNeutral, languageUsEnglish}) {
    for (const Entry& language : languages) {
      if (!chosen && !language.isDirectory && language.id.number == wanted) chosen = &language;
    }
  }
  for (const Entry& language : languages) {
    if (!chosen && !language.isDirectory) chosen = &language;
  }
  if (!chosen) return resource;
  resource.language = chosen->id.number.value_or(0);
  support::ByteReader reader(tree_);
  const auto dataEntry = reader.seek(chosen->target) ? reader.readBytes(dataEntrySize) : std::nullopt;
  if (!dataEntry) return resource;
  support::ByteReader fields(*dataEntry);
  const uint32_t rva = *fields.readUint32();
  const uint32_t size = *fields.readUint32();
  resource.bytes = image_.bytesAt(rva, size);
  return resource;
}

std::vector<Resource> ResourceTree::ofType(const ResourceId& type) const {
  std::vector<Resource> resources;
  if (tree_.empty()) return resources;
  const auto typeDirectory = subdirectory(0, type);
  if (!typeDirectory) return resources;
  for (const Entry& name : entriesAt(*typeDirectory)) {
    if (name.isDirectory) resources.push_back(resourceIn(name));
  }
  return resources;
}

std::optional<Resource> ResourceTree::find(const ResourceId& type, const ResourceId& name) const {
  if (tree_.empty()) return std::nullopt;
  const auto typeDirectory = subdirectory(0, type);
  if (!typeDirectory) return std::nullopt;
  for (const Entry& entry : entriesAt(*typeDirectory)) {
    if (entry.isDirectory && sameId(entry.id, name)) return resourceIn(entry);
  }
  return std::nullopt;
}

}  // namespace catalog::pe

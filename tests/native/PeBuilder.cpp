// Layout: headers in the first 0x400 bytes (MZ, PE at 0x80, the optional header, three section
// headers), then .text, .edata and .rsrc, each at a file offset aligned to 0x200 and at an
// address aligned to 0x1000. The resource tree sorts text ids before numbers, as linkers do.
#include "PeBuilder.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace petest {
namespace {

// Assembles a small PE module as a byte vector, without a linker. Section addresses are fixed
// first, because the export and resource contents embed absolute RVAs; then both contents are
// built, the headers are written around their sizes, and the sections are appended at aligned file
// offsets. Both content builders compute where each part will land before writing it, so their
// write order has to match their size calculations exactly. The returned module also carries the
// file offsets of its main structures, so a test can patch them afterwards.
constexpr uint32_t fileAlignment = 0x200;
constexpr uint32_t sectionAlignment = 0x1000;
constexpr uint32_t headersSize = 0x400;
constexpr size_t peAt = 0x80;

// Rounds up to a multiple of the alignment: 0x201 becomes 0x400 for 0x200, while 0 and exact
// multiples stay as they are.
uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// An append-only buffer that writes integers low byte first, as PE files store them, whatever the
// machine running the test.
class Bytes {
 public:
  std::vector<std::byte> out;
  size_t size() const { return out.size(); }
  void u8(uint8_t v) { out.push_back(std::byte{v}); }
  void u16(uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  // Writes a terminating zero too, so size calculations for these strings have to add one.
  void text(const std::string& s) {
    for (char c : s) u8(static_cast<uint8_t>(c));
    u8(0);
  }
  // Fills with zeros up to an absolute size and does nothing if the buffer is already that long;
  // it never shortens it.
  void pad(size_t to) {
    while (out.size() < to) u8(0);
  }
  void set32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::byte(static_cast<uint8_t>(v >> (8 * i)));
  }
};

std::string upper(const std::string& s) {
  std::string u = s;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Text ids first, by upper-case text, then numbers ascending.
bool idLess(const Id& a, const Id& b) {
  if (!a.text.empty() || !b.text.empty()) {
    if (a.text.empty()) return false;
    if (b.text.empty()) return true;
    return upper(a.text) < upper(b.text);
  }
  return a.number < b.number;
}

// Ids that differ only in case compare as equal, so a map ordered by this puts them under one
// entry and keeps the first spelling.
struct IdLess {
  bool operator()(const Id& a, const Id& b) const { return idLess(a, b); }
};

// The export section at sectionRva: directory, tables, the module's name, the names, forwarders.
Bytes exportSection(const ModuleSpec& spec, uint32_t sectionRva, uint32_t codeRva) {
  struct Item {
    std::string name;
    std::string forward;
  };
  std::vector<Item> items;
  for (const std::string& name : spec.exports) items.push_back({name, {}});
  for (const auto& [name, target] : spec.forwarders) items.push_back({name, target});
  // Loaders find an export by binary search over the name table, so the names have to be in byte
  // order. Sorting whole items keeps each name beside its own address.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  const uint32_t n = static_cast<uint32_t>(items.size());
  // The directory takes 40 bytes. With two exports in a section at 0x2000, the functions are at
  // 0x2028, the names at 0x2030, the ordinals at 0x2038 and the module's name at 0x203C.
  const uint32_t functions = sectionRva + 40, names = functions + 4 * n, ordinals = names + 4 * n;
  uint32_t cursor = ordinals + 2 * n;
  const uint32_t ownName = cursor;
  cursor += static_cast<uint32_t>(spec.moduleName.size()) + 1;
  std::vector<uint32_t> nameRvas, addresses;
  for (const Item& item : items) {
    nameRvas.push_back(cursor);
    cursor += static_cast<uint32_t>(item.name.size()) + 1;
  }
  // Forwarder texts follow all the names, so their addresses can only be assigned once the cursor
  // has passed the last name.
  for (const Item& item : items) {
    if (item.forward.empty()) {
      addresses.push_back(codeRva);
    } else {
      // An address that lies inside the export directory's range is what marks a forwarder. The
      // data directory entry therefore covers the whole section, these texts included.
      addresses.push_back(cursor);
      cursor += static_cast<uint32_t>(item.forward.size()) + 1;
    }
  }
  Bytes b;
  b.u32(0), b.u32(0), b.u16(0), b.u16(0);
  b.u32(ownName), b.u32(1), b.u32(n), b.u32(n), b.u32(functions), b.u32(names), b.u32(ordinals);
  for (uint32_t a : addresses) b.u32(a);
  for (uint32_t r : nameRvas) b.u32(r);
  // These are indexes into the function table without the ordinal base of 1, so name i simply
  // leads to function i.
  for (uint32_t i = 0; i < n; ++i) b.u16(static_cast<uint16_t>(i));
  b.text(spec.moduleName);
  for (const Item& item : items) b.text(item.name);
  for (const Item& item : items) {
    if (!item.forward.empty()) b.text(item.forward);
  }
  return b;
}

// The resource section at sectionRva: directories, data entries, id texts, then the data.
Bytes resourceSection(const ModuleSpec& spec, uint32_t sectionRva) {
  using Languages = std::map<uint16_t, const ResourceSpec*>;
  std::map<Id, std::map<Id, Languages, IdLess>, IdLess> tree;
  // Of two resources with the same type, name and language, the later one wins. The tree holds
  // pointers into the spec and copies no data.
  for (const ResourceSpec& r : spec.resources) tree[r.type][r.name][r.language] = &r;
  // Sizes of each part, to place every offset before writing.
  auto directorySize = [](size_t entries) { return 16 + 8 * entries; };
  size_t directories = directorySize(tree.size());
  size_t leaves = 0, texts = 0;
  // A text id is stored as a 16-bit length and one 16-bit unit per character, without a
  // terminator; a numeric id takes no text space.
  auto textSize = [](const Id& id) { return id.text.empty() ? size_t{0} : 2 + 2 * id.text.size(); };
  for (const auto& [type, names] : tree) {
    directories += directorySize(names.size());
    texts += textSize(type);
    for (const auto& [name, languages] : names) {
      directories += directorySize(languages.size());
      texts += textSize(name);
      leaves += languages.size();
    }
  }
  const size_t leafAt = directories, textAt = leafAt + 16 * leaves;
  // Data starts on a multiple of 8. One resource with a numeric type, the name "A" and one
  // language has 72 bytes of directories, a 16-byte leaf and 4 bytes of text, which end at 92, so
  // the data starts at 96.
  size_t dataAt = (textAt + texts + 7) / 8 * 8;
  Bytes dirs, leafBytes, textBytes, data;
  size_t nextDirectory = directorySize(tree.size());
  // Appends the text as a side effect, so it has to be called exactly once per entry. A name used
  // under two types is stored twice, as the size count above assumes.
  auto idField = [&](const Id& id) -> uint32_t {
    if (id.text.empty()) return id.number;
    const uint32_t at = static_cast<uint32_t>(textAt + textBytes.size());
    textBytes.u16(static_cast<uint16_t>(id.text.size()));
    for (char c : id.text) textBytes.u16(static_cast<uint8_t>(c));
    // The high bit says that the rest is an offset to a text from the start of the section, not a
    // number.
    return 0x80000000u | at;
  };
  auto header = [](Bytes& b, size_t named, size_t numbered) {
    b.u32(0), b.u32(0), b.u16(4), b.u16(0);
    b.u16(static_cast<uint16_t>(named)), b.u16(static_cast<uint16_t>(numbered));
  };
  // A directory states its named and numbered entries separately and lists the named ones first,
  // an order the maps already provide.
  auto countNamed = [](const auto& map) {
    size_t named = 0;
    for (const auto& entry : map) named += entry.first.text.empty() ? 0 : 1;
    return named;
  };
  // Breadth by level: the root, then every type's directory, then every name's.
  header(dirs, countNamed(tree), tree.size() - countNamed(tree));
  std::vector<size_t> typeOffsets;
  for (const auto& [type, names] : tree) {
    dirs.u32(idField(type));
    // Here the high bit marks a subdirectory. The offset is handed out before that directory is
    // written, so later loops have to write directories in this same order.
    dirs.u32(0x80000000u | static_cast<uint32_t>(nextDirectory));
    typeOffsets.push_back(nextDirectory);
    nextDirectory += directorySize(names.size());
  }
  size_t leafIndex = 0;
  std::vector<const Languages*> languageLists;
  for (const auto& [type, names] : tree) {
    header(dirs, countNamed(names), names.size() - countNamed(names));
    for (const auto& [name, languages] : names) {
      dirs.u32(idField(name));
      dirs.u32(0x80000000u | static_cast<uint32_t>(nextDirectory));
      nextDirectory += directorySize(languages.size());
      // Remembers the language lists in the order their offsets were given out; the pointers stay
      // valid because the tree is no longer changed.
      languageLists.push_back(&languages);
    }
  }
  for (const Languages* languages : languageLists) {
    header(dirs, 0, languages->size());
    for (const auto& [language, resource] : *languages) {
      dirs.u32(language);
      // Without the high bit, the offset leads to a 16-byte data entry and ends the descent.
      dirs.u32(static_cast<uint32_t>(leafAt + 16 * leafIndex++));
      // Unlike the other offsets in the tree, this is an RVA, so the section's address is added.
      leafBytes.u32(static_cast<uint32_t>(sectionRva + dataAt + data.size()));
      leafBytes.u32(static_cast<uint32_t>(resource->data.size()));
      leafBytes.u32(0), leafBytes.u32(0);
      data.out.insert(data.out.end(), resource->data.begin(), resource->data.end());
      // Padding comes after the true size has been recorded, so the next block is aligned and the
      // reported size excludes the filler.
      data.pad((data.size() + 7) / 8 * 8);
    }
  }
  Bytes b;
  b.out = dirs.out;
  b.out.insert(b.out.end(), leafBytes.out.begin(), leafBytes.out.end());
  b.out.insert(b.out.end(), textBytes.out.begin(), textBytes.out.end());
  b.pad(dataAt);
  b.out.insert(b.out.end(), data.out.begin(), data.out.end());
  return b;
}

}  // namespace

// Uses checked access, so an offset past the end throws std::out_of_range instead of writing
// outside the module.
void BuiltModule::put32(size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = std::byte(static_cast<uint8_t>(value >> (8 * i)));
}
void BuiltModule::put16(size_t offset, uint16_t value) {
  bytes.at(offset) = std::byte(static_cast<uint8_t>(value));
  bytes.at(offset + 1) = std::byte(static_cast<uint8_t>(value >> 8));
}
uint32_t BuiltModule::get32(size_t offset) const {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<uint32_t>(bytes.at(offset + i));
  return v;
}

// Adds no terminating zero, unlike the text writer used for the export names.
std::vector<std::byte> bytesOf(const std::string& text) {
  std::vector<std::byte> out;
  for (char c : text) out.push_back(std::byte(static_cast<uint8_t>(c)));
  return out;
}

BuiltModule buildModule(const ModuleSpec& spec) {
  const uint32_t codeRva = sectionAlignment, exportRva = 2 * sectionAlignment;
  const bool hasExports = !spec.exports.empty() || !spec.forwarders.empty();
  const Bytes exports = hasExports ? exportSection(spec, exportRva, codeRva) : Bytes{};
  // An empty export section still reserves one page of addresses, so with up to 0x1000 bytes of
  // exports the resources start at 0x3000.
  const uint32_t resourceRva =
      exportRva + alignUp(std::max<uint32_t>(static_cast<uint32_t>(exports.size()), 1), sectionAlignment);
  const Bytes resources = spec.resources.empty() ? Bytes{} : resourceSection(spec, resourceRva);

  struct Placed {
    const char* name;
    uint32_t rva;
    uint32_t size;
    const Bytes* content;
  };
  Bytes code;
  code.u8(0xC3);  // ret
  // All three sections get a header even when empty. The section count in the file header and the
  // copying loop below both rely on there being three.
  const Placed sections[] = {{".text", codeRva, 1, &code},
                             {".edata", exportRva, static_cast<uint32_t>(exports.size()), &exports},
                             {".rsrc", resourceRva, static_cast<uint32_t>(resources.size()), &resources}};

  BuiltModule built;
  Bytes b;
  b.u16(0x5A4D);
  b.pad(0x3C);
  b.u32(peAt);
  b.pad(peAt);
  built.peOffset = b.size();
  b.u32(0x00004550);
  // The size has to match what is written below: 16 directory entries take 128 bytes, after 112
  // bytes of fields in the 64-bit form and 96 in the 32-bit one.
  const uint16_t optionalSize = spec.is64Bit ? 240 : 224;
  b.u16(spec.machine), b.u16(3), b.u32(0), b.u32(0), b.u32(0), b.u16(optionalSize), b.u16(0x2022);
  built.optionalHeader = b.size();
  const size_t optionalStart = b.size();
  b.u16(spec.is64Bit ? 0x20B : 0x10B);
  b.pad(optionalStart + 0x20);
  b.u32(sectionAlignment), b.u32(fileAlignment);
  b.pad(optionalStart + 0x38);
  // The image size is the end of the last section in memory, rounded up to a whole page.
  b.u32(resourceRva + alignUp(std::max<uint32_t>(static_cast<uint32_t>(resources.size()), 1), sectionAlignment));
  b.u32(headersSize);
  // The count sits 16 bytes further on in the 64-bit form, whose address and size fields are
  // wider.
  const size_t countAt = optionalStart + (spec.is64Bit ? 0x6C : 0x5C);
  b.pad(countAt);
  b.u32(16);
  for (int index = 0; index < 16; ++index) {
    if (index == 0 && hasExports) {
      b.u32(exportRva), b.u32(static_cast<uint32_t>(exports.size()));
    } else if (index == 2 && !spec.resources.empty()) {
      b.u32(resourceRva), b.u32(static_cast<uint32_t>(resources.size()));
    } else {
      b.u32(0), b.u32(0);
    }
  }
  built.sectionTable = b.size();
  uint32_t rawOffset = headersSize;
  std::vector<uint32_t> rawOffsets;
  for (const Placed& s : sections) {
    char name[8] = {};
    // Names shorter than eight characters keep their zero filler; the field needs no terminator
    // when all eight are used.
    std::memcpy(name, s.name, std::strlen(s.name));
    for (char c : name) b.u8(static_cast<uint8_t>(c));
    const uint32_t rawSize = alignUp(s.size, fileAlignment);
    // An empty section has no file offset and no raw size, so it does not move the next one. Code
    // takes 0x400 to 0x600, and the exports, if there are some, start at 0x600.
    b.u32(s.size), b.u32(s.rva), b.u32(rawSize), b.u32(s.size ? rawOffset : 0);
    b.u32(0), b.u32(0), b.u16(0), b.u16(0), b.u32(0x40000040);
    rawOffsets.push_back(s.size ? rawOffset : 0);
    rawOffset += rawSize;
  }
  b.pad(headersSize);
  for (size_t i = 0; i < 3; ++i) {
    if (sections[i].size == 0) continue;
    b.pad(rawOffsets[i]);
    b.out.insert(b.out.end(), sections[i].content->out.begin(), sections[i].content->out.end());
    b.pad(alignUp(static_cast<uint32_t>(b.size()), fileAlignment));
  }
  built.bytes = std::move(b.out);
  // Both fields keep their zero defaults when there are no exports, which is how a test can tell.
  if (hasExports) built.exportDirectory = rawOffsets[1], built.exportRva = exportRva;
  if (!spec.resources.empty()) built.resourceDirectory = rawOffsets[2], built.resourceRva = resourceRva;
  return built;
}

}  // namespace petest

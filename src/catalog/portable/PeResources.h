// Finds resources in a module file's resource tree (type, name, language) from its bytes alone,
// with the platform's rules: text ids compare without case, names come in the tree's order.
#ifndef FILTERHOST_CATALOG_PERESOURCES_H
#define FILTERHOST_CATALOG_PERESOURCES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/portable/PeImage.h"

namespace catalog::pe {

// A resource type or name: a number, or a text (UTF-16 in the file).
struct ResourceId {
  std::optional<uint16_t> number;
  std::u16string text;

  static ResourceId numbered(uint16_t value);
  static ResourceId named(std::string_view ascii);
  // "16000", or the text in double quotes (characters outside ASCII as '?').
  std::string display() const;
};

struct Resource {
  ResourceId name;
  // The resource's bytes; nothing when its data entry or its bytes lie outside the file.
  std::optional<std::span<const std::byte>> bytes;
  // The language id of the entry chosen (0 neutral); its texts are in that language's code page.
  uint16_t language = 0;
};

class ResourceTree {
 public:
  explicit ResourceTree(const Image& image);

  // Every resource of the type, one per name in the tree's order (text names, then numbers),
  // in the language that a lookup without a language takes (see find).
  std::vector<Resource> ofType(const ResourceId& type) const;
  // The resource of that type and name: language neutral if present, else US English, else the
  // first language listed. Nothing when the tree has no such type or name.
  std::optional<Resource> find(const ResourceId& type, const ResourceId& name) const;

 private:
  struct Entry {
    ResourceId id;
    uint32_t target;  // offset from the tree's start: a directory, or a data entry
    bool isDirectory;
  };
  std::vector<Entry> entriesAt(uint32_t directoryOffset) const;
  std::optional<uint32_t> subdirectory(uint32_t directoryOffset, const ResourceId& id) const;
  Resource resourceIn(const Entry& nameEntry) const;

  const Image& image_;
  std::span<const std::byte> tree_;
};

}  // namespace catalog::pe

#endif

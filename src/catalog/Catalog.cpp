// The catalog's storage, the filters-loaded flag and the enumeration position.
#include "catalog/Catalog.h"

#include <cstring>

#include "support/portable/Utf8Text.h"

void Catalog::clear() {
  entries_.clear();
  refused_.clear();
}

const CatalogEntry* Catalog::entryAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

void Catalog::append(CatalogEntry entry) { entries_.push_back(std::move(entry)); }

const RefusedModule* Catalog::refusedAt(int index) const {
  if (index < 0 || index >= refusedCount()) return nullptr;
  return &refused_[static_cast<size_t>(index)];
}

void Catalog::appendRefused(RefusedModule module) { refused_.push_back(std::move(module)); }

void Catalog::recordAboutBox(const std::string& modulePath, const std::string& entryPoint, AboutBox found) {
  for (CatalogEntry& entry : entries_) {
    if (entry.modulePath == modulePath && entry.entryPoint == entryPoint) entry.aboutBox = found;
  }
}

void Catalog::nextName(char* name, int* cursor, bool* more) {
  const int last = count() - 1;
  if (*cursor == -1) {
    enumerationCursor_ = -1;
  } else if (enumerationCursor_ < last) {
    ++enumerationCursor_;
    catalog::copyName(entries_[static_cast<size_t>(enumerationCursor_)].name, name);
    *cursor = enumerationCursor_;
  } else {
    // Past the last entry: outside the protocol. Nothing is read or written but the flag.
  }
  // "Below the last" rather than "not the last": a position left beyond the end of a catalog
  // that an unload emptied reports no more names instead of an endless run of empty calls.
  *more = enumerationCursor_ < last;
}

namespace catalog {

void copyName(const std::string& name, char* buffer) {
  // Names are UTF-8: a cut never splits a character.
  const size_t length = support::utf8::cutLength(name, longestNameLength);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
}

}  // namespace catalog

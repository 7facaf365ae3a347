// The process-wide catalog storage, the filters-loaded flag and the enumeration position.
#include "catalog/Catalog.h"

#include <cstring>
#include <memory>
#include <deque>

#include "support/Utf8Text.h"

namespace catalog {
namespace {
// A deque keeps every entry (and its texts) in place while later scans append.
std::unique_ptr<std::deque<CatalogEntry>> entries;
std::unique_ptr<std::deque<RefusedModule>> refused;
bool loadedFlag = false;
int enumerationCursor = -1;
}  // namespace

void destroy() {
  entries.reset();
  refused.reset();
}

int count() { return entries ? static_cast<int>(entries->size()) : 0; }

const CatalogEntry* entryAt(int index) {
  if (!entries || index < 0 || index >= count()) return nullptr;
  return &(*entries)[static_cast<size_t>(index)];
}

void append(CatalogEntry entry) {
  if (!entries) entries = std::make_unique<std::deque<CatalogEntry>>();
  entries->push_back(std::move(entry));
}

int refusedCount() { return refused ? static_cast<int>(refused->size()) : 0; }

const RefusedModule* refusedAt(int index) {
  if (!refused || index < 0 || index >= refusedCount()) return nullptr;
  return &(*refused)[static_cast<size_t>(index)];
}

void appendRefused(RefusedModule module) {
  if (!refused) refused = std::make_unique<std::deque<RefusedModule>>();
  refused->push_back(std::move(module));
}

void recordAboutBox(const std::string& modulePath, const std::string& entryPoint, AboutBox found) {
  if (!entries) return;
  for (CatalogEntry& entry : *entries) {
    if (entry.modulePath == modulePath && entry.entryPoint == entryPoint) entry.aboutBox = found;
  }
}

bool filtersLoadedFlag() { return loadedFlag; }
void setFiltersLoadedFlag(bool loaded) { loadedFlag = loaded; }

void copyName(const std::string& name, char* buffer) {
  // Names are UTF-8: a cut never splits a character.
  const size_t length = utf8::cutLength(name, longestNameLength);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
}

void nextName(char* name, int* cursor, bool* more) {
  const int last = count() - 1;
  if (*cursor == -1) {
    enumerationCursor = -1;
  } else if (enumerationCursor < last) {
    ++enumerationCursor;
    copyName((*entries)[static_cast<size_t>(enumerationCursor)].name, name);
    *cursor = enumerationCursor;
  } else {
    // Past the last entry: outside the protocol. Nothing is read or written but the flag.
  }
  // "Below the last" rather than "not the last": a position left beyond the end of a catalog
  // that an unload emptied reports no more names instead of an endless run of empty calls.
  *more = enumerationCursor < last;
}

}  // namespace catalog

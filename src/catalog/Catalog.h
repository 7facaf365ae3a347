// The process-wide list of available filters, filled by folder scans and read by position.
// Indexes handed out stay valid until the next unloadFilters.
#ifndef FILTERHOST_CATALOG_CATALOG_H
#define FILTERHOST_CATALOG_CATALOG_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/ImageLayout.h"

// Whether a filter has an About box. Modules carry no resource that says so: a module tells only
// by what it does when the about selector is sent, so every filter starts as unknown.
enum class AboutBox : int8_t { unknown = -1, none = 0, present = 1 };

struct CatalogEntry {
  std::string name;        // display name; may be empty, not unique
  std::string modulePath;  // folder text, one backslash, file name
  std::string entryPoint;  // exported function name; never empty
  std::string category;    // the property list's 'catg' text; empty when absent
  int addressBits = 64;    // the module's: 64, or 32 for a module only a 32-bit worker can load
  AboutBox aboutBox = AboutBox::unknown;
  // The image modes and transparency handling the module declares ('mode', 'fici'); modules
  // that declare no modes get 8-bit RGB, as legacy modules do.
  pixels::ModeSupport modes{pixels::classicModes, false};
};

// A file that a scan met and that offers no filter, with the reason for people to read.
struct RefusedModule {
  std::string modulePath;  // formed like an entry's modulePath
  std::string reason;      // "not a module (...)", "32-bit", "no property list", ...
};

namespace catalog {

// Empties the catalog and its list of refused files.
void destroy();

int count();                          // 0 when the catalog does not exist
const CatalogEntry* entryAt(int index);  // null for an index outside the catalog
void append(CatalogEntry entry);
// Records what the about selector showed for every entry with this module and entry point:
// they share one entry point, which cannot tell them apart.
void recordAboutBox(const std::string& modulePath, const std::string& entryPoint, AboutBox found);

bool filtersLoadedFlag();
void setFiltersLoadedFlag(bool loaded);

// Files that offered no filter, in the order the scans met them; emptied with the catalog.
int refusedCount();
const RefusedModule* refusedAt(int index);  // null outside 0 .. refusedCount() - 1
void appendRefused(RefusedModule refused);

struct ScanOptions {
  bool recursive = false;  // also every sub-folder, depth first, after the folder's own files
  std::string cachePath;   // the catalog cache file; empty for none
};

// Scans folder (may be null) and appends what it finds; the caller takes the shared step first.
void scanFolder(const char* folder, const ScanOptions& options = {});

// The enumeration protocol behind nextFilterName, with its process-wide position.
void nextName(char* name, int* cursor, bool* more);

// Longest name that the 256-byte name buffers of the host and its callers take.
constexpr size_t longestNameLength = 255;
// Copies name, cut to longestNameLength characters, with its zero byte into a 256-byte buffer.
void copyName(const std::string& name, char* buffer);

}  // namespace catalog

#endif

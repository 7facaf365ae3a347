// The catalog: the filters that folder scans found, read by position. Indexes handed out stay
// valid until the next unloadFilters.
#ifndef FILTERHOST_CATALOG_CATALOG_H
#define FILTERHOST_CATALOG_CATALOG_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "run/portable/ImageLayout.h"

// Whether a filter has an About box. Modules carry no resource that says so: a module tells only
// by what it does when the about selector is sent, so every filter starts as unknown.
enum class AboutBox : int8_t { unknown = -1, none = 0, present = 1 };

struct CatalogEntry {
  std::string name;        // display name; may be empty, not unique
  std::string modulePath;  // folder text, one backslash, file name
  std::string entryPoint;  // exported function name; never empty
  std::string category;    // the property list's 'catg' text; empty when absent
  int addressBits = 64;    // the module's: 64, or 32 for a module only a 32-bit worker can load
  bool managed = false;    // the module has a .NET runtime header: it always runs in a worker
  AboutBox aboutBox = AboutBox::unknown;
  // The image modes and transparency handling the module declares ('mode', 'fici'); modules
  // that declare no modes get 8-bit RGB, as legacy modules do.
  run::pixels::ModeSupport modes{run::pixels::classicModes};
};

// A file that a scan met and that offers no filter, with the reason for people to read.
struct RefusedModule {
  std::string modulePath;  // formed like an entry's modulePath
  std::string reason;      // "not a module (...)", "32-bit", "no property list", ...
};

// The list of available filters, filled by folder scans and read by position, with the files
// that offered none, the filters-loaded flag and the enumeration position.
class Catalog {
 public:
  // Empties the entries and the list of refused files; the flag and the position stay.
  void clear();

  int count() const { return static_cast<int>(entries_.size()); }
  const CatalogEntry* entryAt(int index) const;  // null for an index outside the catalog
  void append(CatalogEntry entry);
  // Records what the about selector showed for every entry with this module and entry point:
  // they share one entry point, which cannot tell them apart.
  void recordAboutBox(const std::string& modulePath, const std::string& entryPoint, AboutBox found);

  bool filtersLoaded() const { return loaded_; }
  void setFiltersLoaded(bool loaded) { loaded_ = loaded; }

  // Files that offered no filter, in the order the scans met them; emptied with the catalog.
  int refusedCount() const { return static_cast<int>(refused_.size()); }
  const RefusedModule* refusedAt(int index) const;  // null outside 0 .. refusedCount() - 1
  void appendRefused(RefusedModule refused);

  // The enumeration protocol behind nextFilterName, with its position.
  void nextName(char* name, int* cursor, bool* more);

 private:
  // Deques keep every entry (and its texts) in place while later scans append.
  std::deque<CatalogEntry> entries_;
  std::deque<RefusedModule> refused_;
  bool loaded_ = false;
  int enumerationCursor_ = -1;
};

namespace catalog {

struct ScanOptions {
  bool recursive = false;  // also every sub-folder, depth first, after the folder's own files
  std::string cachePath;   // the catalog cache file; empty for none
};

// What a scan found of the folder it was given; sub-folders of a recursive scan are not judged.
struct FolderOutcome {
  enum class Kind { listed, noFolderGiven, missing, notAFolder, unreadable };
  Kind kind = Kind::listed;
  unsigned long systemError = 0;  // the platform's error code, for unreadable
};

// Scans folder (may be null) and appends what it finds to into. A folder that is missing or
// cannot be listed adds nothing, and the scan goes on as for an empty one (the cache included).
FolderOutcome scanFolder(Catalog& into, const char* folder, const ScanOptions& options = {});

// Longest name that the 256-byte name buffers of the host and its callers take.
constexpr size_t longestNameLength = 255;
// Copies name, cut to longestNameLength characters, with its zero byte into a 256-byte buffer.
void copyName(const std::string& name, char* buffer);

}  // namespace catalog

#endif

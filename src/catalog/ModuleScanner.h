// The working object of one folder scan: each module file is loaded for a moment, its property
// lists (or, failing those, its legacy resources) read into catalog entries, and released.
#ifndef FILTERHOST_CATALOG_MODULESCANNER_H
#define FILTERHOST_CATALOG_MODULESCANNER_H

#include <windows.h>

#include <exception>
#include <string>

namespace catalog {

class ModuleScanner {
 public:
  // Loads the module at fullPath, appends the entries its resources describe and releases it.
  // A file that is no loadable module yields nothing.
  void readModule(const std::string& fullPath);

  // Reads every "PiPL" resource of the current module; true when the catalog grew.
  bool readPropertyLists();
  // Reads the numbered "PiMI" resources "1", "2", ... up to the first that is missing.
  void readLegacyResources();

  // One property list, as the resource enumeration delivers it (name: a text or a small number).
  void readPropertyList(LPCSTR type, LPCSTR name);

  // An error raised while the platform's enumeration was calling back, passed on after it.
  std::exception_ptr pendingError;

 private:
  HMODULE module = nullptr;
  std::string modulePath;
};

}  // namespace catalog

#endif

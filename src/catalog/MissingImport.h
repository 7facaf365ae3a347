// Why a module that the loader refused could not be loaded, when the reason is a DLL it imports
// that is nowhere to be found: the platform's loader names no module in its failure.
#ifndef FILTERHOST_CATALOG_MISSINGIMPORT_H
#define FILTERHOST_CATALOG_MISSINGIMPORT_H

#include <string>

namespace catalog {

// The first DLL that the module at modulePath (the catalog's UTF-8 path) imports and that is
// neither beside it nor on the system's search path; empty when each is found, or when the
// file cannot be read as a module. The import table is read from the file as data.
std::string missingImportOf(const std::string& modulePath);

// ": NAME is missing" for such a DLL, to follow "its module could not be loaded"; else empty.
std::string missingImportNote(const std::string& modulePath);

}  // namespace catalog

#endif

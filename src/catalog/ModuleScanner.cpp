// Placeholder: the folder scan.
#include "catalog/Catalog.h"

namespace catalog {
void scanFolder(const char*) {}
}  // namespace catalog

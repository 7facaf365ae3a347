// What the catalog holds, as tests see it through the C interface, and the scan of one
// fixture case folder into a fresh catalog.
#ifndef FILTERHOST_TESTS_CATALOG_CATALOGVIEW_H
#define FILTERHOST_TESTS_CATALOG_CATALOGVIEW_H

#include <ostream>
#include <string>
#include <vector>

#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"

namespace catalogtest {

struct Entry {
  std::string name;
  std::string category;
  std::string modulePath;
  bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Entry& entry);

filterhost_host* asC(FilterHost* host);

// Every catalog entry in catalog order.
std::vector<Entry> entries(FilterHost* host);

// Empties the catalog and sets the enumeration position before the first entry.
void freshCatalog(FilterHost* host);

// The folder of fixture case <name> and the path of its module, as a scan of it stores them.
std::string caseFolder(const std::string& name);
std::string caseModule(const std::string& name);

// An entry of a case module: the name and category with the module path of that case.
Entry caseEntry(const std::string& caseName, const std::string& name, const std::string& category = "");

}  // namespace catalogtest

#endif

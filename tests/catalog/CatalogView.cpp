// The catalog through the C interface, and paths of the fixture case modules.
#include "catalog/CatalogView.h"

#include "host/FilterHostInternal.h"
#include "support/TestSupport.h"

namespace catalogtest {

// Reads a host's catalog through the C interface into plain entries that tests can compare and
// print. The C handle is the FilterHost pointer under another type, so both interfaces work on one
// host.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << "{\"" << entry.name << "\", \"" << entry.category << "\", " << entry.modulePath << "}";
}

filterhost_host* asC(FilterHost* host) { return reinterpret_cast<filterhost_host*>(host); }

std::vector<Entry> entries(FilterHost* host) {
  std::vector<Entry> result;
  const int count = filterhost_filter_count(asC(host));
  for (int index = 0; index < count; ++index) {
    result.push_back({filterhost_filter_name_at(asC(host), index), filterhost_filter_category_at(asC(host), index),
                      filterhost_filter_module_at(asC(host), index)});
  }
  return result;
}

// The call with cursor -1 restarts the enumeration after the unload; the name and flag it fills in
// are not used.
void freshCatalog(FilterHost* host) {
  host->unloadFilters();
  char unused[256];
  int cursor = -1;
  bool more = false;
  static_cast<FilterHostInternal*>(host)->nextFilterName(unused, &cursor, &more);
}

std::string caseFolder(const std::string& name) { return testsupport::fixtureFolder("catalog-" + name); }
std::string caseModule(const std::string& name) { return caseFolder(name) + "\\" + name + ".8bf"; }

// Matches a scanned entry only if the scan stores the path exactly as caseModule spells it.
Entry caseEntry(const std::string& caseName, const std::string& name, const std::string& category) {
  return {name, category, caseModule(caseName)};
}

}  // namespace catalogtest

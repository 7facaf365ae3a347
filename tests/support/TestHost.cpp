// A host object for the Wine tests.
#include "support/TestHost.h"

#include <cstring>

#include "host/FilterHostInternal.h"

namespace testsupport {

void loadCatalog(filterhost_host* host, const std::string& from) {
  filterhost_unload_filters(host);
  filterhost_load_filters(host, from.c_str());
}

int indexOf(filterhost_host* host, const char* name) {
  for (int index = 0, count = filterhost_filter_count(host); index < count; ++index) {
    if (std::strcmp(filterhost_filter_name_at(host, index), name) == 0) return index;
  }
  return -1;
}

FilterHostInternal& Host::fields() const {
  // The handle is a FilterHost pointer in disguise, so it is first turned back into exactly that
  // type; the static_cast then steps down to the derived class with any pointer adjustment.
  return *static_cast<FilterHostInternal*>(reinterpret_cast<FilterHost*>(handle));
}

bool Host::select(const char* name) const {
  const int index = indexOf(handle, name);
  // A missing name (-1) never reaches the library.
  return index >= 0 && filterhost_select_filter(handle, index) == 1;
}

}  // namespace testsupport

// A host object for the Wine tests, over the C interface: a fresh library state and catalog,
// a filter chosen by name without the dialog, runs on the tests' picture, and the object's
// fields for the tests that check them.
#ifndef FILTERHOST_TESTS_SUPPORT_TESTHOST_H
#define FILTERHOST_TESTS_SUPPORT_TESTHOST_H

#include <string>

#include "filterhost/filterhost_c.h"
#include "support/TestImage.h"

class FilterHostInternal;

namespace testsupport {

// Unloads every filter, then scans from: each test starts with a fresh catalog, no instance,
// an empty restore cache and no kept output copy.
void loadCatalog(filterhost_host* host, const std::string& from);
// Catalog index of the first filter with this name; -1 when there is none.
int indexOf(filterhost_host* host, const char* name);

// A host object, closed with filterhost_destroy.
struct Host {
  filterhost_host* handle = filterhost_create();
  Host() = default;
  explicit Host(filterhost_host* adopted) : handle(adopted) {}
  ~Host() { filterhost_destroy(handle); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  FilterHostInternal& fields() const;
  // Chooses the named filter without the dialog; false when the catalog lacks it.
  bool select(const char* name) const;
  bool reapply(Image& image) const { return filterhost_reapply(handle, &image.view) != 0; }
  // Chooses the named filter and runs it once; false if either fails.
  bool selectAndRun(const char* name, Image& image) const { return select(name) && reapply(image); }
};

}  // namespace testsupport

#endif

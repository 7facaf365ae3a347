// The host object: its fields, cloning, and the run operations that combine the dialog, the
// instance table and the selector driver.
#include "host/FilterHostInternal.h"

#include <cstring>

#include "engine/InstanceTable.h"
#include "engine/RunContext.h"
#include "engine/SelectorDriver.h"
#include "ui/SelectionDialog.h"

FilterHostInternal::FilterHostInternal() : moduleHandle(libraryModuleHandle) {}

// Releases nothing: the instance it names stays loaded, the shared lists are untouched.
FilterHostInternal::~FilterHostInternal() = default;

FilterHost* FilterHostInternal::clone() {
  auto* copy = new FilterHostInternal();
  copy->instanceId = instanceId;
  copy->hasSelection = hasSelection;
  copy->selectedIndex = selectedIndex;
  std::memcpy(copy->filterName, filterName, sizeof filterName);
  copy->moduleHandle = moduleHandle;
  return copy;
}

bool FilterHostInternal::selectAndApply(ImageBuffer* image, HWND parent) {
  runSelectionDialog(this, parent);
  if (!hasSelection) return false;
  if (image == nullptr) {
    // Nothing to run on: the choice was made, but no filter ran.
    hasSelection = false;
    selectedIndex = -1;
    filterName[0] = '\0';
    return false;
  }
  int freshId = -1;
  applyFilter(&freshId, selectedIndex, image->byteCount, image->rows, image->columns, image->pixels,
              &hasSelection);
  if (hasSelection) {
    instanceId = freshId;
    return true;
  }
  selectedIndex = -1;
  filterName[0] = '\0';
  return false;
}

bool FilterHostInternal::reapply(ImageBuffer* image) {
  if (!hasSelection) return false;
  if (image == nullptr) return false;
  applyFilter(&instanceId, selectedIndex, image->byteCount, image->rows, image->columns,
              image->pixels, &hasSelection);
  return hasSelection;
}

const char* FilterHostInternal::getFilterName() { return filterName; }

void FilterHostInternal::applyFilter(int* instanceIdInOut, int catalogIndex, int byteCount, int rows,
                                     int columns, unsigned char* pixels, bool* succeeded) {
  RunContext context;
  bool loadedHere = false;
  if (*instanceIdInOut == -1) {
    int newId = -1;
    if (!instances::loadInstance(catalogIndex, &newId)) {
      // A catalog index that names no entry (a stale selection after unloadFilters).
      *succeeded = false;
      return;
    }
    *instanceIdInOut = newId;
    loadedHere = true;
  } else if (instances::instanceAt(*instanceIdInOut) == nullptr) {
    // An id that no longer names an instance runs nothing in its place.
    *succeeded = false;
    return;
  }
  *succeeded = runFilter(context, *instanceIdInOut, rows, columns, byteCount, pixels);
  if (!*succeeded && loadedHere) {
    instances::unloadInstance(*instanceIdInOut);
    *instanceIdInOut = -1;
  }
}

void FilterHostInternal::reserved1() {}
void FilterHostInternal::reserved2() {}
